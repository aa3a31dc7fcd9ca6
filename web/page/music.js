// Music: the core's sequencer into a General MIDI synthesizer, loaded only
// once the music is first asked for.
import * as core from './core.js';
import {$} from './state.js';
import {showControls} from './controls.js';
import {keepLink} from './link.js';

let context = null;     // the audio context, made at the first gesture that asks for music
let synth = null;
let loading = null;     // the synthesizer's loading, once started
let failed = '';        // why it could not load
let sampleTimer = 0;    // Play Sample's sequencer: -1 while the synthesizer loads
let log = [];           // what the synthesizer was sent since the music last started
let tick = 0;

// What the synthesizer was sent since the music last started, as `quorvane music --dump` prints.
export const musicLog = () => log.slice();

// What the music is doing, said as it is: nothing of the synthesizer loads
// while muted, only once the music is turned on or a sample played.
export function showSoundNote() {
  let line;
  if (core.isOn(core.facts.setting.mute)) line = 'Sound is off (Mute).';
  else if (failed) line = `No sound: ${failed}`;
  else if (synth) line = 'Sound is on.';
  else if (loading) line = 'Loading the synthesizer…';
  else line = 'Sound loads when the music first plays (Play Sample or Show).';
  $('sound-note').textContent = line;
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${src}`));
    document.head.append(script);
  });
}

// Browsers start sound only from a user's gesture: the audio context is
// made, and the synthesizer and soundfont loaded, at the first gesture that
// asks for music (Mute turned off, Play Sample, Show unmuted).
export function unlockSound() {
  if (!context) {
    context = new AudioContext();
    loading = (async () => {
      await loadScript('vendor/libfluidsynth-2.4.6.js');
      await loadScript('vendor/js-synthesizer.min.js');
      await JSSynth.waitForReady();
      const made = new JSSynth.Synthesizer();
      made.init(context.sampleRate);
      made.createAudioNode(context, 8192).connect(context.destination);
      const soundfont = await fetch('default-GM.sf2');
      if (!soundfont.ok) throw new Error('the soundfont is missing');
      await made.loadSFont(await soundfont.arrayBuffer());
      synth = made;
      showSoundNote();
    })().catch((error) => {
      failed = error.message;
      showSoundNote();
      throw error;
    });
    showSoundNote();
  }
  context.resume();
  return loading;
}

function send(packed, when) {
  const status = packed & 0xFF;
  const d1 = packed >>> 8 & 0xFF;
  const d2 = packed >>> 16 & 0xFF;
  const channel = status & 0x0F;
  log.push(`${when} ${[status, d1, d2].map((b) => b.toString(16).padStart(2, '0')).join(' ')}`);
  const s = synth;
  switch (status & 0xF0) {
    case 0x80: s.midiNoteOff(channel, d1); break;
    case 0x90: d2 ? s.midiNoteOn(channel, d1, d2) : s.midiNoteOff(channel, d1); break;
    case 0xA0: s.midiKeyPressure(channel, d1, d2); break;
    case 0xB0: s.midiControl(channel, d1, d2); break;
    case 0xC0: s.midiProgramChange(channel, d1); break;
    case 0xD0: s.midiChannelPressure(channel, d1); break;
    case 0xE0: s.midiPitchBend(channel, d1 | d2 << 7); break;
    default: break;
  }
}

const sendAll = (messages, when) => { for (const packed of messages) send(packed, when); };

// A freshly started sequencer, a tick every tempo's ms: its timer.
export function startMusic() {
  log = [];
  tick = 0;
  sendAll(core.musicStart(), 'setup');
  return setInterval(() => sendAll(core.musicTick(), String(tick++)),
                     core.timerInterval(core.value(core.facts.setting.masterTempo)));
}

export function stopMusic(timer) {
  clearInterval(timer);
  if (synth) for (let channel = 0; channel < 16; ++channel) synth.midiAllSoundsOff(channel);
}

async function startSample() {
  $('sample').textContent = 'Stop';
  sampleTimer = -1;
  try {
    await unlockSound();
  } catch {
    $('sample').textContent = 'Play Sample';
    sampleTimer = 0;
    return;
  }
  if (sampleTimer === -1) sampleTimer = startMusic();
}

export function stopSample() {
  if (sampleTimer > 0) stopMusic(sampleTimer);
  sampleTimer = 0;
  $('sample').textContent = 'Play Sample';
}

export function setUpMusic() {
  const {setting} = core.facts;
  $('tempo').addEventListener('input', () => {
    core.setKeys({[setting.masterTempo.key]: $('tempo').value});
    $('tempo-value').value = $('tempo').value;
    keepLink();  // as in the dialog, a sample that plays keeps its tempo until it starts again
  });
  $('mute').addEventListener('change', () => {
    core.setKeys({[setting.mute.key]: core.flagText(setting.mute, $('mute').checked)});
    // Turning the music on is the gesture that may load the synthesizer.
    if (!$('mute').checked) unlockSound().catch(() => {});
    showControls();
    keepLink();
  });
  $('instrument').addEventListener('change', () => {
    const program = core.instrumentProgram(Number($('instrument').value));
    if (program < 0) return;
    core.setKeys({[setting.instrument.key]: String(program)});
    if (synth) sendAll(core.instrumentSetup(), 'setup');
    keepLink();
  });
  $('sample').addEventListener('click', () => (sampleTimer ? stopSample() : startSample()));
}
