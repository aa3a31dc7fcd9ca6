// Files: the settings downloaded and opened, a palette file opened, the link copied.
import * as core from './core.js';
import {$} from './state.js';
import {notice, error} from './notice.js';
import {renderView} from './view.js';
import {renderMap} from './map.js';
import {showControls} from './controls.js';
import {fillPalettes, loadPaletteFile} from './palettes.js';
import {link} from './link.js';

// A limit as the page's lines say it: 1 MiB.
const sizeText = (bytes) => (bytes % 2 ** 20 === 0 ? `${bytes / 2 ** 20} MiB` : `${bytes} bytes`);

export function setUpFiles() {
  const {limits, section, settingsFile} = core.facts;
  $('copy-link').addEventListener('click', async () => {
    const url = link();
    try {
      await navigator.clipboard.writeText(url);
      notice('The link is copied.');
    } catch {
      window.prompt('The link to this view:', url);
    }
  });
  $('download').addEventListener('click', () => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([core.settingsFileBytes()], {type: 'text/plain'}));
    a.download = settingsFile;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });
  $('open-settings').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    if (file.size > limits.settingsBytes) {
      error(`'${file.name}' is larger than any settings file (${sizeText(limits.settingsBytes)})`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!core.holdsSettings(bytes)) {
      error(`'${file.name}' holds no [${section}] settings: nothing was changed.`);
      return;
    }
    core.loadSettings(bytes);
    notice('');
    renderMap();
    renderView();
    showControls();
  });
  $('open-palettes').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    const bytes = new Uint8Array(await file.slice(0, limits.paletteBytes).arrayBuffer());
    loadPaletteFile(bytes, file.name);
    fillPalettes();
    renderView();
    showControls();
  });
  for (const button of document.querySelectorAll('.file-button')) {
    button.addEventListener('click', () => $(button.dataset.opens).click());
  }
}
