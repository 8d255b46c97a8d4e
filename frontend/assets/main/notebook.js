// The notebook page. Its markup is built inside the page's section
// (section.page[data-body="notes"]).

// Called once at start with charName(): the current character's name or null.
export function initNotebookPage(_charName) {}

// Runs each time the page is shown and after a language switch.
export function refreshNotebook() {}
