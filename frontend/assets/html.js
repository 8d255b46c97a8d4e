// The one escaping rule of every page: text that goes into markup (an
// innerHTML template or a quoted attribute in one) passes through here. Text
// set with textContent, setAttribute or a value needs none.
//
// No imports and no document: node tests and every page load it.

// Every character that could open markup or end a quoted attribute.
export function escapeHtml(s) {
  return String(s ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}
