// The controls beside the view: the constant, the algorithm, Home and Swap,
// the cycling, and the command lines; each shows the setting the core holds.
import * as core from './core.js';
import {$, page} from './state.js';
import {error} from './notice.js';
import {renderView, applyWork, viewSize} from './view.js';
import {renderMap} from './map.js';
import {selectPaletteItem} from './palettes.js';
import {showSoundNote} from './music.js';
import {keepLink} from './link.js';
import {showFlashWarning} from './calm.js';

const showConstant = () => { $('constant').value = core.constantText(); };

export function showControls() {
  const {setting} = core.facts;
  const s = core.settingsTexts();
  showConstant();
  const muted = core.isOn(setting.mute);
  showAlgorithm(s[setting.coloringAlgorithm.key]);
  $('forward').checked = core.isOn(setting.cycleForward);
  $('backward').checked = !core.isOn(setting.cycleForward);
  $('speed').value = s[setting.redrawSpeed.key];
  $('speed-value').value = s[setting.redrawSpeed.key];
  showFlashWarning();
  $('tempo').value = s[setting.masterTempo.key];
  $('tempo-value').value = s[setting.masterTempo.key];
  $('mute').checked = muted;
  $('instrument').value = String(core.instrumentPosition(Number(s[setting.instrument.key])));
  for (const id of ['sample', 'instrument', 'tempo']) $(id).disabled = muted;
  $('antialias').disabled = page.swapped;
  // The parameter plane has no colours to cycle.
  for (const id of ['cycle-backward', 'cycle-forward']) $(id).disabled = page.swapped;
  $('swap').setAttribute('aria-pressed', String(page.swapped));
  selectPaletteItem(Number(s[setting.paletteIndex.key]), false);
  showSoundNote();
  showCommandLines();
}

// The algorithm box shows the algorithm held; one outside the list (a link
// may hold any) shows as its number, in an entry of its own.
function showAlgorithm(held) {
  const box = $('algorithm');
  const outside = box.querySelector('option.outside');
  if (Number(held) >= 0 && Number(held) < core.facts.lists.algorithms.length) {
    if (outside) outside.remove();
    box.value = held;
    return;
  }
  const option = outside || box.appendChild(new Option('', '', false, false));
  option.className = 'outside';
  option.value = held;
  option.text = `${held}: not implemented`;
  option.disabled = true;
  box.value = held;
}

// The core's lists into the boxes that offer them.
export function fillLists() {
  const {lists} = core.facts;
  lists.algorithms.forEach((name, a) => $('algorithm').add(new Option(name, String(a))));
  for (const constant of lists.presetConstants) {
    const option = document.createElement('option');
    option.value = constant;
    $('presets').append(option);
  }
  lists.instruments.forEach((name, position) => $('instrument').add(new Option(name, String(position))));
}

export function showCommandLines() {
  const {setting, settingsFile: ini} = core.facts;
  const s = core.settingsTexts();
  // The saver's options as the table names them, a flag's by its value.
  const saver = ['quorvane-saver'];
  for (const row of [setting.juliaConstant, setting.coloringAlgorithm, setting.paletteIndex,
                     setting.redrawSpeed, setting.cycleForward, setting.mute, setting.instrument,
                     setting.masterTempo]) {
    if (row.kind === 'flag') saver.push(`-${core.isOn(row) ? row.option : row.falseOption}`);
    else if (row.kind === 'complex') saver.push(`-${row.option}`, core.constantText());
    else saver.push(`-${row.option}`, s[row.key]);
  }
  const [width, height] = viewSize();
  $('command-lines').textContent = [
    `# the saver with these settings (its window from the file: -ini ${ini})`,
    saver.join(' '),
    `# with "Download settings" saved as ${ini}:`,
    `quorvane-saver -ini ${ini}`,
    `quorvane render --ini ${ini} --size ${width}x${height} --png quorvane.png`,
    `quorvane video --ini ${ini} --out quorvane.mp4`,
  ].join('\n');
}

function goHome() {
  core.home(page.swapped);
  applyWork('home');
}

function swap() {
  page.swapped = !page.swapped;
  const [width, height] = viewSize();
  core.setLargeViewSize(width, height, page.swapped);
  renderMap();
  core.home(page.swapped);
  applyWork('home');
}

export function setUpControls() {
  const {setting} = core.facts;
  $('home').addEventListener('click', goHome);
  $('swap').addEventListener('click', swap);
  $('antialias').addEventListener('click', () => { if (!page.swapped) renderView({antialias: true}); });
  $('constant').addEventListener('change', () => {
    const typed = $('constant').value.trim();
    if (!core.setConstantText(typed)) {
      error(`'${typed}' is not a constant (write it as RE+IMi, e.g. -0.8+0.156i): C stays ${core.constantText()}.`);
      showConstant();
      return;
    }
    applyWork('constant');
  });
  $('algorithm').addEventListener('change', () => {
    core.setKeys({[setting.coloringAlgorithm.key]: $('algorithm').value});
    applyWork('algorithm');
  });
  for (const id of ['forward', 'backward']) {
    $(id).addEventListener('change', () => {
      core.setKeys({[setting.cycleForward.key]: core.flagText(setting.cycleForward, $('forward').checked)});
      keepLink();
    });
  }
  $('speed').addEventListener('input', () => {
    core.setKeys({[setting.redrawSpeed.key]: $('speed').value});
    $('speed-value').value = $('speed').value;
    keepLink();
  });
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('input, select, textarea, button, [role=listbox]') || event.ctrlKey || event.metaKey) return;
    if (event.key === 'h' || event.key === 'Home') goHome();
    else if (event.key === 's') swap();
    else return;
    event.preventDefault();
  });
}
