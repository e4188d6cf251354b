// Starts ktohost with --http and headless chromium on its page: shared by
// the page's browser test and the page-cost benchmark.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const puppeteer = require('puppeteer-core');

// ktohost's output as lines; waitFor resolves with the first line matching.
class Runner {
  constructor(command, args, cwd) {
    this.lines = [];
    this.waiters = [];
    this.child = spawn(command, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    for (const stream of [this.child.stdout, this.child.stderr]) {
      readline.createInterface({ input: stream }).on('line', (line) => {
        this.lines.push(line);
        this.waiters = this.waiters.filter((waiter) => !waiter(line));
      });
    }
  }

  waitFor(pattern, timeoutMs) {
    const found = this.lines.find((line) => pattern.test(line));
    if (found) return Promise.resolve(found.match(pattern));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(
        `ktohost printed no line matching ${pattern} within ${timeoutMs} ms:\n` +
        this.lines.slice(-20).join('\n'))), timeoutMs);
      this.waiters.push((line) => {
        if (!pattern.test(line)) return false;
        clearTimeout(timer);
        resolve(line.match(pattern));
        return true;
      });
    });
  }

  count(pattern) {
    return this.lines.filter((line) => pattern.test(line)).length;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    return this.exited;
  }
}

// ktohost with its history in a fresh folder of workDir, working there or in
// cwd when given; resolves once it prints its page's address.
async function startRunner(ktohost, workDir, args, cwd) {
  fs.mkdirSync(workDir, { recursive: true });
  const folder = fs.mkdtempSync(path.join(path.resolve(workDir), 'run-'));
  const runner = new Runner(path.resolve(ktohost), ['--history', path.join(folder, 'history.db'), ...args],
                            cwd || folder);
  const [, url] = await runner.waitFor(/^host: live page at (http:\/\/\S+)$/, 30000);
  runner.url = url;
  runner.folder = folder;
  return runner;
}

function chromiumPath() {
  if (process.env.KTO_CHROMIUM) return process.env.KTO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not on PATH under this name
    }
  }
  throw new Error('chromium is not installed (scripts/install-browser-test-deps.sh installs it); ' +
                  'KTO_CHROMIUM may name it');
}

async function launchBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kto-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${userDataDir}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, defaultViewport: { width: 1280, height: 900 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

module.exports = { startRunner, launchBrowser };
