// Registers the service worker (service-worker.js, written by the build) that
// keeps the page's files, so that after one visit the page opens and works
// without the network. Only once the page has loaded: its install fetches
// every file again, which must not compete with the first picture's.
if ('serviceWorker' in navigator) {
  const register = () => {
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn(`the page will not work offline: ${error.message}`);
    });
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, {once: true});
}
