// WebGL2 colours a picture's indices with a palette, shifted by the cycle:
// cycling the colours is a uniform, not a new picture.
const VERTEX = `#version 300 es
  void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
  }`;
// Row 0 of the pictures is at imMin, the bottom of the canvas: texel rows
// run up from gl_FragCoord's origin, so no flip is needed. A palette entry
// holds blue, green, red; so does a pixel of the core.
const FRAGMENT = `#version 300 es
  precision highp float;
  precision highp int;
  precision highp usampler2D;
  uniform usampler2D indices;
  uniform sampler2D palette;
  uniform sampler2D pixels;
  uniform int shift;
  uniform int showPixels;
  uniform int block;
  out vec4 colour;
  void main() {
    ivec2 at = ivec2(gl_FragCoord.xy) / block;
    vec4 entry;
    if (showPixels == 1) {
      entry = texelFetch(pixels, at, 0);
    } else {
      int index = (int(texelFetch(indices, at, 0).r) + shift) & 255;
      entry = texelFetch(palette, ivec2(index, 0), 0);
    }
    colour = vec4(entry.b, entry.g, entry.r, 1.0);
  }`;

// The bytes of a band that goes up in one task.
const BAND_BYTES = 1 << 21;
// The next task, without the clamp that nested timers get.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

export class GpuView {
  constructor(canvas) {
    const gl = canvas.getContext('webgl2', {antialias: false, alpha: false, depth: false,
                                            preserveDrawingBuffer: true});
    if (!gl) throw new Error('no WebGL2');
    this.gl = gl;
    const shader = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    this.shift = gl.getUniformLocation(program, 'shift');
    this.showPixels = gl.getUniformLocation(program, 'showPixels');
    this.block = gl.getUniformLocation(program, 'block');
    gl.uniform1i(this.block, 1);
    this.textures = ['indices', 'palette', 'pixels'].map((name, unit) => {
      const texture = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
      for (const p of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T]) gl.texParameteri(gl.TEXTURE_2D, p, gl.CLAMP_TO_EDGE);
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
      return texture;
    });
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    this.sizes = [null, null, null];  // each texture's size, as last uploaded
  }
  upload(unit, internal, format, width, height, bytes) {
    const gl = this.gl;
    this.sizes[unit] = [width, height];
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, this.textures[unit]);
    gl.texImage2D(gl.TEXTURE_2D, 0, internal, width, height, 0, format, gl.UNSIGNED_BYTE, bytes);
  }
  setIndices(width, height, bytes) { this.upload(0, this.gl.R8UI, this.gl.RED_INTEGER, width, height, bytes); }
  // A big picture goes up a band of rows a task, so that no task of the page
  // waits long for the GPU (a software GL takes its time with each band);
  // stops when wanted() turns false (a newer picture came). True once all is up.
  async setInBands(unit, width, height, bytes, wanted) {
    const gl = this.gl;
    const [internal, format, size] = unit === 0 ? [gl.R8UI, gl.RED_INTEGER, 1] : [gl.RGBA8, gl.RGBA, 4];
    const rows = Math.max(1, Math.floor(BAND_BYTES / (size * width)));
    if (rows >= height) {
      this.upload(unit, internal, format, width, height, bytes);
      return true;
    }
    const sized = this.sizes[unit];
    if (!sized || sized[0] !== width || sized[1] !== height) this.upload(unit, internal, format, width, height, null);
    for (let y = 0; y < height; y += rows) {
      if (!wanted()) return false;
      const n = Math.min(rows, height - y);
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, this.textures[unit]);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, y, width, n, format, gl.UNSIGNED_BYTE,
                       bytes.subarray(y * width * size, (y + n) * width * size));
      await this.gpuDone();
    }
    return wanted();
  }
  // Resolves once the GPU has done what it was given: the next band then finds
  // room, where it would make the page's thread wait for it.
  async gpuDone() {
    const gl = this.gl;
    const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return nextTask();
    gl.flush();
    try {
      await nextTask();
      while (!gl.isContextLost() && gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) {
        await new Promise((resolve) => setTimeout(resolve, 2));
      }
    } finally {
      gl.deleteSync(fence);
    }
  }
  setPalette(bytes) { this.upload(1, this.gl.RGBA8, this.gl.RGBA, 256, 1, bytes); }
  setPixels(width, height, bytes) { this.upload(2, this.gl.RGBA8, this.gl.RGBA, width, height, bytes); }
  // A coarse picture's textures hold a texel for each block of side x side pixels.
  setBlock(side) { this.gl.uniform1i(this.block, side); }
  draw(shift, showPixels) {
    const gl = this.gl;
    gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
    gl.uniform1i(this.shift, shift & 255);
    gl.uniform1i(this.showPixels, showPixels ? 1 : 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }
}
