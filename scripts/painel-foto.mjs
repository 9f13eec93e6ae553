// Saves a picture of the plant overview's page as Debian's chromium shows it, once its tiles and
// plots are drawn: node scripts/painel-foto.mjs URL FILE.png (used by scripts/demo).
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../src/painel/web/', import.meta.url));
const puppeteer = createRequire(web)('puppeteer-core');
const [url, arquivo] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('article.linha', { timeout: 20000 });
  await page.waitForSelector('#conexao[data-estado="ao-vivo"]', { timeout: 20000 });
  await page.waitForFunction(() => typeof Chart !== 'undefined' && Chart.getChart('grafico-faixas'), { timeout: 20000 });
  // The label pictures of the tiles have loaded (or failed).
  await page.waitForFunction(() => [...document.images].every(i => i.complete), { timeout: 20000 });
  await page.screenshot({ path: arquivo, fullPage: true });
} finally {
  await browser.close();
}
