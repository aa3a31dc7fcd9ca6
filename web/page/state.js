// The page's own state, which its modules share (the settings themselves are
// the core's, behind core.js). Each module keeps what only it uses.
export const page = {
  swapped: false,     // the large view shows the parameter plane (the link's swap)
  started: false,     // the page has started: a render from now on is a view the user asked for
  following: false,   // a link from the address is being followed, which is no new view
  newView: false,     // the last render was a new view: the link keeps it as a history entry
};

export const $ = (id) => document.getElementById(id);

// The size of an element's box in the device's pixels (as its canvas would be).
export function devicePixels(element) {
  const ratio = window.devicePixelRatio || 1;
  const box = element.getBoundingClientRect();
  return [Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio))];
}

// The canvas at the device's pixels for its size on the page.
export function fitCanvas(canvas) {
  const [width, height] = devicePixels(canvas);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  return [width, height];
}

// Whether fitCanvas would give the canvas another size.
export function canvasResized(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const box = canvas.getBoundingClientRect();
  return canvas.width !== Math.max(1, Math.round(box.width * ratio)) ||
    canvas.height !== Math.max(1, Math.round(box.height * ratio));
}

// An event's point in a canvas's own pixels.
export function canvasPoint(canvas, event) {
  const box = canvas.getBoundingClientRect();
  return {
    x: Math.floor((event.clientX - box.left) * canvas.width / box.width),
    y: Math.floor((event.clientY - box.top) * canvas.height / box.height),
  };
}

// Image data (R, G, B, A; the top row first) onto a canvas.
export function putImage(canvas, bytes, width, height) {
  canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
}
