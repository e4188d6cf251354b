// Takes the picture of ktohost's live page that the README shows, from the
// run that scripts/page-picture.sh describes: selects the first device for
// the chart, waits for some rounds and saves the page as a PNG.
// Usage: node page_picture.js KTOHOST SITE_FILE WORK_DIR OUTPUT.png
'use strict';

const path = require('node:path');
const { startRunner, launchBrowser } = require('../tests/web/lib/desk_page');

const [ktohost, site, workDir, output] = process.argv.slice(2);
const ROUNDS = 5;

async function main() {
  // Run beside the site file, so that the page names its settings as the
  // site file does.
  const runner = await startRunner(ktohost, workDir, [
    '--site', path.basename(site), '--sim-fault', '2:3000368=abort', '--http', '127.0.0.1:0', '--quiet',
  ], path.dirname(path.resolve(site)));
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(runner.url);
    await page.waitForSelector('#devices tbody tr[data-id="1"]', { timeout: 30000 });
    await page.click('#devices tbody tr[data-id="1"]');
    // Enough rounds for the chart to show a trend.
    await new Promise((resolve) => setTimeout(resolve, ROUNDS * 5000 + 2000));
    await page.screenshot({ path: output, fullPage: true });
    console.log(`page-picture: ${output}`);
  } finally {
    await browser.close();
    await runner.stop();
  }
}

main().catch((error) => {
  console.error(`page-picture: ${error.message}`);
  process.exit(1);
});
