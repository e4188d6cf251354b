// ktohost's live page: one row per device, kept current from the event
// stream, and the history chart of the selected device. Every text from the
// runner is set with textContent, never parsed as markup. When a run ends
// the page stays: its rows show stopped, and once a new run answers on the
// same address the page shows that run's devices only.
'use strict';

const POINT_INSTANCES = [3000367, 3000368, 3000369, 3000370];
const RECENT_ROUNDS = 30;
const RECONNECT_MS = 2000;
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
let runEndedAt = null;  // while the stream is down after a run ended

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// "device 12", or "device 12 "east"" for a device with a label.
function deviceName(id) {
  const entry = devices.get(id);
  const label = entry && entry.data.label;
  return label ? `device ${id} "${label}"` : `device ${id}`;
}

function formatValue(value) {
  return Number.isFinite(value) ? value.toPrecision(6) : '';
}

function formatTime(seconds) {
  return seconds ? new Date(seconds * 1000).toLocaleTimeString() : 'none yet';
}

// A point as the device named it at the start: its name, else its place.
function pointName(point, i) {
  return (point && point.name) || `value ${i + 1}`;
}

function pointUnit(point) {
  return (point && (point.symbol || point.units_name)) || '';
}

function withUnit(text, unit) {
  return unit ? `${text} (${unit})` : text;
}

// The one text that every device that gave its points agrees on, else null.
function common(texts) {
  const given = texts.filter((text) => text !== null);
  return given.length && given.every((text) => text === given[0]) ? given[0] : null;
}

// A reading that is not a number (null: NaN or an infinity) leaves its
// place empty.
function drawSparkline(line, values) {
  const finite = values.filter(Number.isFinite);
  if (values.length < 2 || finite.length === 0) {
    line.setAttribute('points', '');
    return;
  }
  const low = Math.min(...finite);
  const high = Math.max(...finite);
  const span = high - low || 1;
  const step = 60 / (values.length - 1);
  line.setAttribute('points', values
    .map((v, i) => (Number.isFinite(v) ? `${(i * step).toFixed(1)},${(16 - ((v - low) / span) * 14).toFixed(1)}` : ''))
    .filter((point) => point)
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
    label: element('td', 'label'),
    state: stateCell,
    stateName: stateCell.appendChild(element('span')),
    why: stateCell.appendChild(element('span', 'why')),
    values: [0, 1, 2, 3].map(valueCell),
    lastRound: element('td'),
    rounds: element('td', 'number'),
    failed: element('td', 'number'),
  };
  row.append(cells.id, cells.label, cells.state, ...cells.values.map((value) => value.cell), cells.lastRound,
    cells.rounds, cells.failed);
  row.addEventListener('click', () => select(id));
  return { row, cells };
}

function renderRow(entry) {
  const { data, cells } = entry;
  cells.label.textContent = data.label || '';
  cells.stateName.className = `state state-${data.state}`;
  cells.stateName.textContent = data.state;
  cells.why.textContent = data.state === 'failing'
    ? `since ${formatTime(data.failing_since)}: ${data.reason} (${data.object})` : '';
  const points = data.points || [];
  cells.values.forEach((value, i) => {
    value.text.textContent = data.values ? formatValue(data.values[i]) : '';
    value.cell.title = withUnit(pointName(points[i], i), pointUnit(points[i]));
    drawSparkline(value.line, data.recent.map((round) => round[i]));
  });
  cells.lastRound.textContent = formatTime(data.last_round);
  cells.lastRound.title = data.collected_at || '';
  cells.rounds.textContent = String(data.rounds);
  cells.failed.textContent = String(data.failed_passes);
}

// The header names each point with its units when the devices agree.
function renderHeader() {
  const described = [...devices.values()].map(({ data }) => data.points || []).filter((p) => p.length);
  document.querySelectorAll('#devices thead th.point').forEach((cell, i) => {
    const name = common(described.map((points) => pointName(points[i], i)));
    const unit = common(described.map((points) => pointUnit(points[i])));
    cell.querySelector('span').textContent = withUnit(name || `value ${i + 1}`, unit || '');
  });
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
  if (id !== undefined) dirty.add(id);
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
      data_id: id, label: '', state: 'sampling', values: null, recent: [], last_round: null,
      rounds: 0, failed_passes: 0, failing_since: null, points: [],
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

// Events that arrive while the devices load wait. Only events newer than
// the loaded state are applied to it; the older ones (the recent events a
// new stream starts with) are only listed. Rows of devices that the run
// does not have (a new run with fewer) go.
let waitingEvents = null;
let loadedAt = 0;  // the server's time of the loaded state

function take(event) {
  if (event.time > loadedAt || event.event === 'run-ended') onEvent(event);
  else logEvent(event);
}

async function loadDevices() {
  waitingEvents = [];
  try {
    const json = await fetchJson('/api/devices');
    const present = new Set(json.devices.map((data) => data.data_id));
    for (const [id, entry] of devices) {
      if (present.has(id)) continue;
      entry.row.remove();
      devices.delete(id);
      if (id === selected) unselect();
    }
    for (const data of json.devices) {
      const entry = deviceEntry(data.data_id);
      entry.data = data;
      markDirty(data.data_id);
    }
    loadedAt = json.time;
    renderHeader();
    markDirty();
    for (const event of waitingEvents) take(event);
  } finally {
    waitingEvents = null;
  }
}

// The selected device's settings; the first device's while none is selected.
async function loadSettings() {
  const asked = selected;
  const json = await fetchJson(asked === null ? '/api/settings' : `/api/settings?data_id=${asked}`);
  if (asked !== selected) return;
  const settings = json.settings || {};
  const mode = settings.appSetting && settings.appSetting.b_mode;
  document.getElementById('settings-file').textContent =
    `${deviceName(json.data_id)}: ${json.file}${mode !== undefined ? `, mode ${mode}` : ''}`;
  const body = document.querySelector('#signals tbody');
  body.replaceChildren();
  const signals = settings.thresholdSetting || {};
  for (const [key, signal] of Object.entries(signals)) {
    const row = element('tr');
    row.append(element('td', '', key), element('td', '', String(signal.ID ?? '')),
      element('td', '', String(signal.SignalName ?? '')));
    body.append(row);
  }
}

function showSettings() {
  loadSettings().catch((error) => {
    document.getElementById('settings-file').textContent = error.message;
  });
}

// An event that repeats one already listed (the same device, kind and
// details: a device failing pass after pass) does not add a line: its line
// moves to the top with the newest time and how often it came.
function logEvent(event) {
  const parts = [];
  if (event.data_id !== undefined) {
    parts.push(event.label ? `device ${event.data_id} "${event.label}"` : `device ${event.data_id}`);
  }
  parts.push(event.event);
  if (event.reason) parts.push(event.reason);
  if (event.object) parts.push(event.object);
  if (event.call) parts.push(`${event.call} ${event.detail}`);
  const key = parts.join(' ');
  const log = document.getElementById('log');
  const same = [...log.children].find((line) => line.dataset.key === key);
  const count = same ? Number(same.dataset.count) + 1 : 1;
  if (same) same.remove();
  const line = element('li', '', `${formatTime(event.time)} ${key}${count > 1 ? ` (${count} times)` : ''}`);
  line.dataset.key = key;
  line.dataset.count = String(count);
  log.prepend(line);
  while (log.children.length > LOG_LINES) log.lastChild.remove();
}

function onEvent(event) {
  if (event.event === 'run-ended') {
    runEndedAt = event.time;
    setStatus(`run ended at ${formatTime(event.time)}`, 'ended');
    logEvent(event);
    return;
  }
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
      data.failing_since = null;
      data.rounds += 1;
      if (event.data_id === selected) appendToChart(event.time, event.values);
      break;
    case 'exchange-failed':
      if (data.state !== 'stopped') data.state = 'failing';
      if (!data.failing_since) data.failing_since = event.time;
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

// Each (re)opened stream starts with the run's recent events: the log starts
// over with them, and the devices and settings are loaded again (it may be
// a new run).
function follow() {
  const source = new EventSource(`/api/events?kinds=${STREAM_KINDS.join(',')}`);
  source.onopen = () => {
    runEndedAt = null;
    setStatus('live', 'live');
    document.getElementById('log').replaceChildren();
    // The settings panel names the device by its label: after the devices.
    loadDevices().catch((error) => setStatus(error.message, 'lost')).then(showSettings);
  };
  source.onerror = () => {
    if (runEndedAt) setStatus(`run ended at ${formatTime(runEndedAt)}; waiting for the next run`, 'ended');
    else setStatus('reconnecting', 'lost');
    // The browser gives up on a stream that was refused (a run ending,
    // too many pages open); the page does not.
    if (source.readyState === EventSource.CLOSED) setTimeout(follow, RECONNECT_MS);
  };
  source.onmessage = (message) => {
    const event = JSON.parse(message.data);
    if (waitingEvents) waitingEvents.push(event);
    else take(event);
  };
}

// One dataset per point, as { x, y } in seconds, for the chart's decimation.
function chartDatasets(rows, points) {
  return POINT_INSTANCES.map((instance, i) => {
    const unit = pointUnit(points[i]);
    return {
      label: withUnit(`${pointName(points[i], i)} (${instance})`, unit),
      yAxisID: unit || 'no unit',
      borderColor: SERIES_COLORS[i],
      backgroundColor: SERIES_COLORS[i],
      borderWidth: 1.5,
      pointRadius: 0,
      data: rows.filter((row) => row.values).map((row) => ({ x: row.time, y: row.values[i] })),
    };
  });
}

// A zoomed chart keeps its range when a round arrives.
function appendToChart(time, values) {
  if (!chart) return;
  chartRows.push({ time, values });
  chart.data.datasets.forEach((dataset, i) => dataset.data.push({ x: time, y: values[i] }));
  chart.update('none');
  noteChartRows();
}

function noteChartRows() {
  document.getElementById('chart-note').textContent = chartRows.length
    ? `${chartRows.length} record(s)` : 'No history saved yet for this device.';
}

// The time of a tick of the scale it is called on: the clock, and the day
// as well when the chart spans more than one.
function timeTick(seconds) {
  const { min, max } = this;
  const date = new Date(seconds * 1000);
  return max - min > 86400
    ? date.toLocaleString([], { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
    : date.toLocaleTimeString();
}

// One y axis per unit, labelled with it, the first on the left and the
// next on the right: °C and % are not drawn against one scale.
function chartScales(datasets) {
  const scales = { x: { type: 'linear', ticks: { callback: timeTick, maxRotation: 0 } } };
  for (const { yAxisID } of datasets) {
    if (scales[yAxisID]) continue;
    const first = Object.keys(scales).length === 1;
    scales[yAxisID] = {
      type: 'linear', position: first ? 'left' : 'right', grid: { drawOnChartArea: first },
      title: { display: true, text: yAxisID },
    };
  }
  return scales;
}

// Dragging across the chart zooms to the dragged span; a double click
// shows the whole history again.
function zoomByDragging(canvas, band) {
  let from = null;
  const offset = (event) => event.clientX - canvas.getBoundingClientRect().left;
  const end = () => {
    from = null;
    band.hidden = true;
  };
  canvas.addEventListener('mousedown', (event) => {
    from = offset(event);
    Object.assign(band.style, { left: `${from}px`, width: '0px' });
    band.hidden = false;
  });
  canvas.addEventListener('mousemove', (event) => {
    if (from === null) return;
    const to = offset(event);
    Object.assign(band.style, { left: `${Math.min(from, to)}px`, width: `${Math.abs(to - from)}px` });
  });
  canvas.addEventListener('mouseleave', end);
  canvas.addEventListener('mouseup', (event) => {
    const to = offset(event);
    if (from !== null && Math.abs(to - from) > 3) {
      const [low, high] = [from, to].map((x) => chart.scales.x.getValueForPixel(x)).sort((a, b) => a - b);
      Object.assign(chart.options.scales.x, { min: low, max: high });
      chart.update('none');
    }
    end();
  });
  canvas.addEventListener('dblclick', () => {
    delete chart.options.scales.x.min;
    delete chart.options.scales.x.max;
    chart.update('none');
  });
}

function drawChart() {
  const container = document.getElementById('chart');
  const note = document.getElementById('chart-note');
  if (typeof Chart === 'undefined') {
    note.textContent = 'The chart library is not installed (Debian package libjs-chart.js): no chart.';
    return;
  }
  if (chart) chart.destroy();
  const entry = devices.get(selected);
  const datasets = chartDatasets(chartRows, (entry && entry.data.points) || []);
  const canvas = element('canvas');
  const band = element('div', 'zoom-band');
  band.hidden = true;
  container.replaceChildren(canvas, band);
  chart = new Chart(canvas, {
    type: 'line',
    data: { datasets },
    options: {
      animation: false, parsing: false, normalized: true, spanGaps: true, maintainAspectRatio: false,
      interaction: { mode: 'nearest', axis: 'x', intersect: false },
      plugins: { decimation: { enabled: true, algorithm: 'min-max' } },
      scales: chartScales(datasets),
    },
  });
  zoomByDragging(canvas, band);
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

function unselect() {
  selected = null;
  if (chart) chart.destroy();
  chart = null;
  chartRows = [];
  document.getElementById('chart').replaceChildren();
  document.getElementById('chart-panel').hidden = true;
}

function select(id) {
  if (selected !== null && devices.has(selected)) devices.get(selected).row.classList.remove('selected');
  selected = id;
  devices.get(id).row.classList.add('selected');
  document.getElementById('chart-panel').hidden = false;
  document.getElementById('chart-title').textContent = `History of ${deviceName(id)}`;
  loadChart().catch((error) => { document.getElementById('chart-note').textContent = error.message; });
  showSettings();
}

for (const button of document.querySelectorAll('#ranges button')) {
  button.addEventListener('click', () => {
    chartRange = Number(button.dataset.seconds);
    loadChart().catch((error) => { document.getElementById('chart-note').textContent = error.message; });
  });
}

follow();
