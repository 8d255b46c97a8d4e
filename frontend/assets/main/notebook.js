// The notebook page. Its markup is built inside the page's section.
export function initNotebookPage() {}

// Runs each time the page is shown and after a language switch.
export function refreshNotebook() {}
