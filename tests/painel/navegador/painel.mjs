// The overview's page in Debian's chromium, headless, driven by puppeteer-core, as a supervisor
// sees it: the demo plant's tiles, a box registered by a running station (fed here by the controller
// simulator) appearing without a reload with the picture of the label the station recorded, a
// hostile product description shown as text, the box search, and a station whose heartbeat stops
// shown as silent. Run by PainelNavegadorTest, which prepares the database and starts the station
// and orvel-painel: ORVEL_PAINEL_URL, ORVEL_TEST_DB (libpq conninfo), CHROMIUM, ORVEL_SIM_TORFRESMA,
// ORVEL_ESTACAO (where the station of line 2 listens for its controller).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';

// puppeteer-core is installed by scripts/setup beside the overview's chart library.
const puppeteer = createRequire(process.env.ORVEL_WEB + '/')('puppeteer-core');

const url = process.env.ORVEL_PAINEL_URL;
const db = process.env.ORVEL_TEST_DB;
const hostil = process.env.ORVEL_HOSTIL;
const sql = q => execFileSync('psql', ['-X', '-At', '-q', '-v', 'ON_ERROR_STOP=1', db, '-c', q], { encoding: 'utf8' }).trim();
// Generous deadlines: how fast is measured by bench/painel, here only that it happens.
const prazo = { timeout: 20000 };
// Waits for a query to give a non-empty answer (the station commits on its own time).
async function esperaSql(q, ms = 20000) {
  const fim = Date.now() + ms;
  for (;;) {
    const r = sql(q);
    if (r) return r;
    if (Date.now() > fim) throw new Error('sem resposta de: ' + q);
    await new Promise(ok => setTimeout(ok, 100));
  }
}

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

  await passo('a estação da linha 2 está produzindo', async () => {
    await page.waitForSelector('article[data-linha="2"][data-situacao="executando"]', prazo);
  });

  // The box's tile changes are timed in the page itself, so the time to the commit can be shown.
  await page.evaluate(() => {
    new MutationObserver(() => {
      const n = document.querySelector('article[data-linha="2"] .numero-caixa');
      if (n && !window.caixaVista) window.caixaVista = { quando: Date.now(), texto: n.textContent };
    }).observe(document.getElementById('linhas'), { childList: true, subtree: true, characterData: true });
  });
  const controlador = spawn(process.env.ORVEL_SIM_TORFRESMA, ['--servidor', process.env.ORVEL_ESTACAO, '--continuo',
    '--produto', '1002', '--pre-etiqueta', '20001', '--pecas', '8', '--pesos', '25600', '--intervalo', '600000',
    '--aguarda-resposta', '30000', '--reconecta', '200'], { stdio: 'ignore' });
  try {
    await passo('caixa registrada pela estação aparece sem recarregar, com a figura da etiqueta que ela registrou', async () => {
      const [idCaixa, numero, commit] = (await esperaSql(`select pa.id_producao_automatica || '|' || le.numero_caixa || '|' ||
          (extract(epoch from a.data_aviso at time zone current_setting('TimeZone')) * 1000)::bigint
          from orvel_pcp.producao_automatica pa join orvel_pcp.lote_entrada le using (id_lote_entrada)
          join orvel_pcp.aviso_estacao a on a.tipo = 'caixa' and a.id_registro = pa.id_producao_automatica
          where pa.id_pre_etiqueta = 20001 and pa.mensagem_erro = 'Gerado Lote Entrada'`)).split('|');
      await page.waitForFunction(n => document.querySelector('article[data-linha="2"] .numero-caixa')?.textContent === 'Caixa ' + n, prazo, numero);
      assert.equal(await page.evaluate(() => window.semRecarga), true, 'a página foi recarregada');
      assert.match(await page.$eval('article[data-linha="2"] [data-campo="hoje"] b', e => e.textContent), /^[1-9]/);
      // The label the station sent for this box, as it recorded it.
      const etiqueta = await esperaSql(`select id_etiqueta_enviada from orvel_pcp.etiqueta_enviada
          where id_producao_automatica = ${idCaixa} and resultado = 'impressa'`);
      await page.waitForFunction(id => { const i = document.querySelector('article[data-linha="2"] .ultima img');
        return i && i.getAttribute('src').startsWith(`/etiqueta/${id}.png`) && i.complete && i.naturalWidth > 100; }, prazo, etiqueta);
      await page.waitForFunction(n => [...document.querySelectorAll('#eventos li')].some(l => l.textContent.includes(n)), prazo, numero);
      await page.waitForFunction(() => [...document.querySelectorAll('#eventos li[data-tipo="etiqueta"]')].some(l => l.textContent.includes('impressa')), prazo);
      const vista = await page.evaluate(() => window.caixaVista);
      console.log(`# caixa ${numero} na página ${vista.quando - Number(commit)} ms depois do início da sua transação`);
    });
  } finally {
    controlador.kill();
  }

  await passo('descrição hostil mostrada como texto', async () => {
    const produto = await page.$eval('article[data-linha="2"] .produto', e => e.textContent);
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

  await passo('busca de caixa pela pré-etiqueta, com as etiquetas e o resultado de cada uma', async () => {
    await page.type('#numero-busca', '20001');
    await page.click('#form-busca button');
    await page.waitForSelector('#resultado-busca table', prazo);
    const texto = await page.$eval('#resultado-busca', e => e.textContent);
    assert.ok(texto.includes(hostil) && texto.includes('Gerado Lote Entrada'), texto);
    await page.waitForFunction(() => { const i = document.querySelector('#resultado-busca .etiquetas img'); return i && i.complete && i.naturalWidth > 100; }, prazo);
    const legendas = await page.$$eval('#resultado-busca .etiquetas figcaption', e => e.map(x => x.textContent));
    assert.equal(legendas.length, 1, legendas.join('\n'));
    assert.match(legendas[0], / impressa \(127\.0\.0\.1:\d+\)$/);
  });

  await passo('gráficos desenhados pela biblioteca servida pelo painel', async () => {
    await page.waitForFunction(() => typeof Chart !== 'undefined' && Chart.getChart('grafico-faixas') && Chart.getChart('grafico-recusas'), prazo);
    // The station's box (25.600 kg less the pre-label's 0.600 kg tare) in the weights of its product,
    // in the classes the server counted.
    await page.waitForFunction(() => Chart.getChart('grafico-pesos')?.data.datasets[0]?.data.reduce((a, b) => a + b, 0) === 1, prazo);
    assert.match(await page.$eval('#resumo-pesos', e => e.textContent), /^1 caixas; média 25,000 kg; limites 18,000 kg a 32,000 kg/);
    assert.deepEqual(violacoes, []);
  });
} finally {
  await browser.close();
}
console.log(`${passos} passed, ${falhas.length} failed`);
process.exit(falhas.length ? 1 : 0);
