// The main window's markup is not drawn while its script is still on its way
// (index.html starts with the "starting" class): the first frame is the page
// with its texts and icons filled in, not an empty frame of it, and the
// engine lays the page out once instead of twice on the way to its start.
export function revealPage() {
  document.documentElement.classList.remove('starting');
}

// Should the start stop part way, the page is still shown once the window
// has loaded.
window.addEventListener('load', revealPage, { once: true });
