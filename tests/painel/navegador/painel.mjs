// The overview's page in Debian's chromium, headless, driven by puppeteer-core, as a supervisor
// sees it: the demo plant's tiles, a box committed by a station appearing without a reload (with
// its label's picture), a hostile product description shown as text, and a station whose
// heartbeat stops shown as silent. Run by PainelNavegadorTest, which prepares the database and
// starts orvel-painel: ORVEL_PAINEL_URL, ORVEL_TEST_DB (libpq conninfo), CHROMIUM.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

// puppeteer-core is installed by scripts/setup beside the overview's chart library.
const puppeteer = createRequire(process.env.ORVEL_WEB + '/')('puppeteer-core');

const url = process.env.ORVEL_PAINEL_URL;
const db = process.env.ORVEL_TEST_DB;
const hostil = process.env.ORVEL_HOSTIL;
const sql = q => execFileSync('psql', ['-X', '-At', '-q', '-v', 'ON_ERROR_STOP=1', db, '-c', q], { encoding: 'utf8' }).trim();
// Generous deadlines: how fast is measured by bench/, here only that it happens.
const prazo = { timeout: 15000 };

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
const falhas = [];
let passos = 0;
async function passo(nome, f) {
  try { await f(); passos++; console.log(`ok - ${nome}`); } catch (e) { falhas.push(nome); console.log(`not ok - ${nome}\n  ${e.stack}`); }
}
try {
  const page = await browser.newPage();
  const dialogos = [], errosScript = [], violacoes = [];
  page.on('dialog', d => { dialogos.push(d.message()); d.dismiss(); });
  page.on('pageerror', e => errosScript.push(String(e)));
  page.on('console', m => { if (/Content Security Policy/i.test(m.text())) violacoes.push(m.text()); });
  await page.goto(url, { waitUntil: 'load' });

  await passo('uma tile por linha ativa da planta de demonstração', async () => {
    const esperadas = sql('select string_agg(descricao, \'|\' order by descricao, id_linha_producao) from orvel_pcp.linha_producao where ativa = 1 and utiliza_esteira_automatizada = 1');
    await page.waitForSelector('article.linha', prazo);
    const nomes = await page.$$eval('article.linha .nome', e => e.map(x => x.textContent).join('|'));
    assert.equal(nomes, esperadas);
    await page.waitForSelector('#conexao[data-estado="ao-vivo"]', prazo);
  });

  await page.evaluate(() => { window.semRecarga = true; });

  await passo('caixa registrada aparece sem recarregar, com a figura da etiqueta', async () => {
    const numero = 'CX-' + Date.now();
    // As the station commits a box: stock entry, its success row and the label sent, together.
    sql(`begin;
      insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, peso, id_linha_producao, producao)
        select '${numero}', sequencial_produto, 21.35, 5, 1 from orvel_ven.produto where codigo_produto = '1001';
      insert into orvel_pcp.producao_automatica (id_linha_producao, id_lote_entrada, id_pre_etiqueta, mensagem_erro)
        select 5, max(id_lote_entrada), 50001, 'Gerado Lote Entrada' from orvel_pcp.lote_entrada;
      insert into orvel_pcp.etiqueta_enviada (id_producao_automatica, id_lote_entrada, id_linha_producao, resolucao, zpl, impressora, resultado)
        select (select max(id_producao_automatica) from orvel_pcp.producao_automatica),
               (select max(id_lote_entrada) from orvel_pcp.lote_entrada), 5, 8,
               convert_to('^XA^PW400^LL200^FO20,20^A0N,40,40^FD${numero}^FS^FO20,80^BCN,60,Y,N,N^FD12345^FS^XZ', 'UTF8'), '127.0.0.1:9100', 'impressa';
      commit;`);
    await page.waitForFunction(n => document.querySelector('article[data-linha="5"] .numero-caixa')?.textContent === 'Caixa ' + n, prazo, numero);
    assert.equal(await page.evaluate(() => window.semRecarga), true, 'a página foi recarregada');
    assert.match(await page.$eval('article[data-linha="5"] [data-campo="hoje"] b', e => e.textContent), /^[1-9]/);
    await page.waitForFunction(() => { const i = document.querySelector('article[data-linha="5"] .ultima img'); return i && i.complete && i.naturalWidth > 100; }, prazo);
    await page.waitForFunction(n => [...document.querySelectorAll('#eventos li')].some(l => l.textContent.includes(n)), prazo, numero);
  });

  await passo('descrição hostil mostrada como texto', async () => {
    const produto = await page.$eval('article[data-linha="5"] .produto', e => e.textContent);
    assert.ok(produto.includes(hostil), produto);
    assert.equal(await page.$$eval('img[onerror], script:not([src])', e => e.length), 0);
    assert.deepEqual(dialogos, []);
    assert.deepEqual(errosScript, []);
  });

  await passo('estação cujo batimento parou fica silenciosa', async () => {
    // Its last heartbeat 25 s ago: running now, silent once it is 30 s old.
    sql(`insert into orvel_pcp.estado_estacao (nome_estacao, id_linha_producao, codigo_empresa, estado, desde, batimento, estado_impressora, versao)
         values ('ESTACAO-L3', 3, 1, 'executando', localtimestamp(3) - interval '1 hour', localtimestamp(3) - interval '25 seconds', 'pronta', 'teste')`);
    await page.waitForSelector('article[data-linha="3"][data-situacao="executando"]', prazo);
    assert.equal(await page.$eval('article[data-linha="3"] .impressora', e => e.textContent), 'Impressora: pronta');
    await page.waitForSelector('article[data-linha="3"][data-situacao="silenciosa"]', prazo);
    assert.equal(await page.$eval('article[data-linha="3"] .situacao', e => e.textContent), 'Silenciosa');
  });

  await passo('busca de caixa pela pré-etiqueta', async () => {
    await page.type('#numero-busca', '50001');
    await page.click('#form-busca button');
    await page.waitForSelector('#resultado-busca table', prazo);
    const texto = await page.$eval('#resultado-busca', e => e.textContent);
    assert.ok(texto.includes(hostil) && texto.includes('Gerado Lote Entrada'), texto);
    await page.waitForFunction(() => { const i = document.querySelector('#resultado-busca .etiquetas img'); return i && i.complete && i.naturalWidth > 100; }, prazo);
  });

  await passo('gráficos desenhados pela biblioteca servida pelo painel', async () => {
    await page.waitForFunction(() => typeof Chart !== 'undefined' && Chart.getChart('grafico-faixas') && Chart.getChart('grafico-recusas'), prazo);
    assert.deepEqual(violacoes, []);
  });
} finally {
  await browser.close();
}
console.log(`${passos} passed, ${falhas.length} failed`);
process.exit(falhas.length ? 1 : 0);
