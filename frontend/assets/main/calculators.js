// The calculators page. Its markup is built inside the page's section
// (section.page[data-body="calc"]).

// Called once at start.
export function initCalculatorsPage() {}

// Runs each time the page is shown and after a language switch; fetches the rates again.
export function refreshConverterRates() {}
