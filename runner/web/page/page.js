// ktohost's live page: one row per device, kept current from the event
// stream, and the history chart of the selected device. Every text from the
// runner is set with textContent, never parsed as markup.
'use strict';

const RECENT_ROUNDS = 30;
const LOG_LINES = 50;
const SERIES_COLORS = ['#3b6fd8', '#d8703b', '#2f9e62', '#9b4dca'];
const STREAM_KINDS = [
  'device-started', 'device-stopped', 'record-sent', 'exchange-failed',
  'history-not-saved', 'threshold-check', 'report-check',
];

const devices = new Map();  // data id -> { data, row, cells }
const dirty = new Set();
let selected = null;
let chart = null;
let chartRange = 300;
let chartRows = [];
let flushPending = false;

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function formatValue(value) {
  return Number.isFinite(value) ? value.toPrecision(6) : '';
}

function formatTime(seconds) {
  return seconds ? new Date(seconds * 1000).toLocaleTimeString() : 'none yet';
}

function drawSparkline(line, values) {
  if (values.length < 2) {
    line.setAttribute('points', '');
    return;
  }
  const low = Math.min(...values);
  const high = Math.max(...values);
  const span = high - low || 1;
  const step = values.length > 1 ? 60 / (values.length - 1) : 0;
  line.setAttribute('points', values
    .map((v, i) => `${(i * step).toFixed(1)},${(16 - ((v - low) / span) * 14).toFixed(1)}`)
    .join(' '));
}

// A value cell: the number and its sparkline, made once and then updated.
function valueCell() {
  const cell = element('td', 'number');
  const box = element('span', 'value');
  const text = element('span');
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 60 18');
  svg.setAttribute('preserveAspectRatio', 'none');
  const line = document.createElementNS('http://www.w3.org/2000/svg', 'polyline');
  svg.appendChild(line);
  box.append(text, svg);
  cell.append(box);
  return { cell, text, line };
}

function newRow(id) {
  const row = element('tr');
  row.dataset.id = String(id);
  const stateCell = element('td');
  const cells = {
    id: element('td', 'number', String(id)),
    state: stateCell,
    stateName: stateCell.appendChild(element('span')),
    why: stateCell.appendChild(element('span', 'why')),
    values: [0, 1, 2, 3].map(valueCell),
    lastRound: element('td'),
    rounds: element('td', 'number'),
    failed: element('td', 'number'),
  };
  row.append(cells.id, cells.state, ...cells.values.map((value) => value.cell), cells.lastRound,
    cells.rounds, cells.failed);
  row.addEventListener('click', () => select(id));
  return { row, cells };
}

function renderRow(entry) {
  const { data, cells } = entry;
  cells.stateName.className = `state state-${data.state}`;
  cells.stateName.textContent = data.state;
  cells.why.textContent = data.state === 'failing' ? `${data.reason} (${data.object})` : '';
  cells.values.forEach((value, i) => {
    value.text.textContent = data.values ? formatValue(data.values[i]) : '';
    drawSparkline(value.line, data.recent.map((round) => round[i]));
  });
  cells.lastRound.textContent = formatTime(data.last_round);
  cells.lastRound.title = data.collected_at || '';
  cells.rounds.textContent = String(data.rounds);
  cells.failed.textContent = String(data.failed_passes);
}

function renderSummary() {
  const counts = { sampling: 0, failing: 0, stopped: 0 };
  for (const { data } of devices.values()) counts[data.state] += 1;
  document.getElementById('summary').textContent =
    `${devices.size} device(s): ${counts.sampling} sampling, ${counts.failing} failing, ` +
    `${counts.stopped} stopped`;
}

// Row updates wait for the next frame, so that a burst of rounds redraws once.
function markDirty(id) {
  dirty.add(id);
  if (flushPending) return;
  flushPending = true;
  requestAnimationFrame(() => {
    flushPending = false;
    for (const dirtyId of dirty) {
      const entry = devices.get(dirtyId);
      if (entry) renderRow(entry);
    }
    dirty.clear();
    renderSummary();
  });
}

function deviceEntry(id) {
  let entry = devices.get(id);
  if (!entry) {
    entry = newRow(id);
    entry.data = {
      data_id: id, state: 'sampling', values: null, recent: [], last_round: null,
      rounds: 0, failed_passes: 0,
    };
    devices.set(id, entry);
    placeRow(entry);
  }
  return entry;
}

function placeRow(entry) {
  const body = document.querySelector('#devices tbody');
  const after = [...body.children].find((row) => Number(row.dataset.id) > entry.data.data_id);
  body.insertBefore(entry.row, after || null);
}

async function fetchJson(url) {
  const response = await fetch(url);
  const json = await response.json();
  if (!response.ok) throw new Error(json.error || `${url}: ${response.status}`);
  return json;
}

// Events that arrive while the devices load wait, and only those newer
// than the loaded state are applied to it.
let waitingEvents = null;

async function loadDevices() {
  waitingEvents = [];
  try {
    const json = await fetchJson('/api/devices');
    for (const data of json.devices) {
      const entry = deviceEntry(data.data_id);
      entry.data = data;
      markDirty(data.data_id);
    }
    for (const event of waitingEvents) if (event.time > json.time) onEvent(event);
  } finally {
    waitingEvents = null;
  }
}

async function loadSettings() {
  const json = await fetchJson('/api/settings');
  const settings = json.settings || {};
  const mode = settings.appSetting && settings.appSetting.b_mode;
  document.getElementById('settings-file').textContent =
    `${json.file}${mode !== undefined ? `, mode ${mode}` : ''}`;
  const body = document.querySelector('#signals tbody');
  const signals = settings.thresholdSetting || {};
  for (const [key, signal] of Object.entries(signals)) {
    const row = element('tr');
    row.append(element('td', '', key), element('td', '', String(signal.ID ?? '')),
      element('td', '', String(signal.SignalName ?? '')));
    body.append(row);
  }
}

function logEvent(event) {
  const parts = [formatTime(event.time), `device ${event.data_id}`, event.event];
  if (event.reason) parts.push(event.reason);
  if (event.object) parts.push(event.object);
  if (event.call) parts.push(`${event.call} ${event.detail}`);
  const log = document.getElementById('log');
  log.prepend(element('li', '', parts.join(' ')));
  while (log.children.length > LOG_LINES) log.lastChild.remove();
}

function onEvent(event) {
  const entry = deviceEntry(event.data_id);
  const data = entry.data;
  switch (event.event) {
    case 'device-started':
      data.state = 'sampling';
      break;
    case 'device-stopped':
      data.state = 'stopped';
      break;
    case 'record-sent':
      if (data.state !== 'stopped') data.state = 'sampling';
      data.values = event.values;
      data.recent.push(event.values);
      if (data.recent.length > RECENT_ROUNDS) data.recent.shift();
      data.last_round = event.time;
      data.collected_at = event.collected_at;
      data.rounds += 1;
      if (event.data_id === selected) appendToChart(event.time, event.values);
      break;
    case 'exchange-failed':
      if (data.state !== 'stopped') data.state = 'failing';
      data.reason = event.reason;
      data.object = event.object;
      data.failed_passes += 1;
      break;
    default:
      break;
  }
  if (event.event !== 'record-sent') logEvent(event);
  markDirty(event.data_id);
}

function setStatus(text, className) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.className = `status ${className}`;
}

function follow() {
  const source = new EventSource(`/api/events?kinds=${STREAM_KINDS.join(',')}`);
  source.onopen = () => {
    setStatus('live', 'live');
    loadDevices().catch((error) => setStatus(error.message, 'lost'));
  };
  source.onerror = () => setStatus('reconnecting', 'lost');
  source.onmessage = (message) => {
    const event = JSON.parse(message.data);
    if (waitingEvents) waitingEvents.push(event);
    else onEvent(event);
  };
}

function chartData(rows) {
  const data = [[], [], [], [], []];
  for (const row of rows) {
    if (!row.values) continue;
    data[0].push(row.time);
    row.values.forEach((value, i) => data[i + 1].push(value));
  }
  return data;
}

// A zoomed chart keeps its range when a round arrives.
function appendToChart(time, values) {
  if (!chart) return;
  const shown = chart.data[0];
  const zoomed = shown.length > 0 &&
    (chart.scales.x.min > shown[0] || chart.scales.x.max < shown[shown.length - 1]);
  chartRows.push({ time, values });
  chart.setData(chartData(chartRows), !zoomed);
  noteChartRows();
}

function noteChartRows() {
  document.getElementById('chart-note').textContent = chartRows.length
    ? `${chartRows.length} record(s)` : 'No history saved yet for this device.';
}

function drawChart() {
  const container = document.getElementById('chart');
  const note = document.getElementById('chart-note');
  if (typeof uPlot === 'undefined') {
    note.textContent = 'This ktohost was built without its chart library (uPlot).';
    return;
  }
  if (chart) chart.destroy();
  const series = [{}];
  ['value 1 (3000367)', 'value 2 (3000368)', 'value 3 (3000369)', 'value 4 (3000370)']
    .forEach((label, i) => series.push({ label, stroke: SERIES_COLORS[i], width: 1.5 }));
  chart = new uPlot({
    width: Math.max(container.clientWidth, 400),
    height: 280,
    series,
    scales: { x: { time: true } },
    cursor: { drag: { x: true, y: false } },
  }, chartData(chartRows), container);
  noteChartRows();
}

async function loadChart() {
  if (selected === null) return;
  const since = chartRange ? Date.now() / 1000 - chartRange : 0;
  const json = await fetchJson(
    `/api/history?data_id=${selected}&since=${since.toFixed(3)}&limit=10000`);
  if (json.data_id !== selected) return;
  chartRows = json.rows;
  drawChart();
}

function select(id) {
  if (selected !== null && devices.has(selected)) devices.get(selected).row.classList.remove('selected');
  selected = id;
  devices.get(id).row.classList.add('selected');
  document.getElementById('chart-panel').hidden = false;
  document.getElementById('chart-title').textContent = `History of device ${id}`;
  loadChart().catch((error) => { document.getElementById('chart-note').textContent = error.message; });
}

for (const button of document.querySelectorAll('#ranges button')) {
  button.addEventListener('click', () => {
    chartRange = Number(button.dataset.seconds);
    loadChart().catch((error) => { document.getElementById('chart-note').textContent = error.message; });
  });
}

loadSettings().catch((error) => {
  document.getElementById('settings-file').textContent = error.message;
});
follow();
