// The measurements of bench/painel/painel against a running orvel-painel on a loaded plant day (see
// there). Environment: ORVEL_PAINEL_URL, ORVEL_PAINEL_PID, ORVEL_BENCH_DB (libpq conninfo), ORVEL_WEB,
// CHROMIUM, and the ORVEL_BENCH_* knobs. Prints its figures; asserts nothing.
import { execFileSync, spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';

const puppeteer = createRequire(process.env.ORVEL_WEB + '/')('puppeteer-core');
const url = process.env.ORVEL_PAINEL_URL;
const pid = Number(process.env.ORVEL_PAINEL_PID);
const db = process.env.ORVEL_BENCH_DB;
const segundos = Number(process.env.ORVEL_BENCH_SEGUNDOS || 180);
const paginas = Number(process.env.ORVEL_BENCH_PAGINAS || 10);
const taxa = Number(process.env.ORVEL_BENCH_CAIXAS_S || 20);
const enche = Number(process.env.ORVEL_BENCH_ENCHE || 12000);

// An hour's run reads back some 150,000 event rows at its end: far past execFileSync's 1 MB default.
const sql = q => execFileSync('psql', ['-X', '-At', '-q', '-v', 'ON_ERROR_STOP=1', db, '-c', q],
  { encoding: 'utf8', maxBuffer: 1 << 30 }).trim();
const espera = ms => new Promise(ok => setTimeout(ok, ms));
function percentil(v, p) {
  if (!v.length) return NaN;
  const o = [...v].sort((a, b) => a - b);
  return o[Math.min(o.length - 1, Math.ceil(o.length * p) - 1)];
}
const ms = x => (Number.isFinite(x) ? x.toFixed(1).padStart(8) : '       -');
function resumo(nome, v) {
  console.log(`${nome.padEnd(44)} n=${String(v.length).padStart(6)}  p50 ${ms(percentil(v, 0.5))}  p90 ${ms(percentil(v, 0.9))}` +
    `  p99 ${ms(percentil(v, 0.99))}  max ${ms(v.length ? v.reduce((a, b) => Math.max(a, b)) : NaN)} ms`);
}

// The server writes local times without a zone; this turns one into the epoch, whatever the zones.
const [agoraServidor, localServidor] = sql(`select (extract(epoch from now()) * 1000)::bigint || '|' ||
  to_char(localtimestamp(3), 'YYYY-MM-DD"T"HH24:MI:SS.MS')`).split('|');
const desvio = Number(agoraServidor) - Date.parse(localServidor);
const epoch = local => Date.parse(local) + desvio;

// One GET on a connection of its own, as a browser's first load: milliseconds to the whole body.
function get(caminho) {
  return new Promise((ok, falha) => {
    const t0 = performance.now();
    http.get(url + caminho.replace(/^\//, ''), { agent: false }, r => {
      r.on('data', () => {});
      r.on('end', () => (r.statusCode === 200 ? ok(performance.now() - t0) : falha(new Error(`${caminho}: ${r.statusCode}`))));
    }).on('error', falha);
  });
}

function rssKb() {
  const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(m[1]);
}
function cpuTicks() {
  const campos = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return Number(campos[11]) + Number(campos[12]);
}
// CPU ticks of a process and all its descendants, those that ended included (the children's time
// its waited-for children left in it).
function cpuArvore(raiz) {
  const filhos = new Map(), tempos = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let campos;
    try { campos = readFileSync(`/proc/${d}/stat`, 'utf8').replace(/^.*\) /, '').split(' '); } catch { continue; }
    const pai = Number(campos[1]);
    if (!filhos.has(pai)) filhos.set(pai, []);
    filhos.get(pai).push(Number(d));
    tempos.set(Number(d), [Number(campos[11]) + Number(campos[12]), Number(campos[13]) + Number(campos[14])]);
  }
  let total = (tempos.get(raiz) || [0, 0])[1];
  const fila = [raiz];
  while (fila.length) {
    const p = fila.pop();
    total += (tempos.get(p) || [0, 0])[0];
    fila.push(...(filhos.get(p) || []));
  }
  return total;
}
const tick = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The stations' commits played by SQL: per box its stock entry and success row in one transaction,
// then its label in the next (as a station does), the lines in turn; `porSegundo` 0 = at once.
function caixas(n, porSegundo) {
  const bloco = `DO $$
DECLARE
  linhas bigint[];
  produtos bigint[];
  itens bigint[];
  ordens bigint[];
  inicio timestamptz := clock_timestamp();
  k int;
  id_le bigint;
  id_pa bigint;
  numero text;
BEGIN
  SELECT array_agg(id_linha_producao ORDER BY id_linha_producao), array_agg(sequencial_produto ORDER BY id_linha_producao),
         array_agg(id_item_tabela_pcp ORDER BY id_linha_producao), array_agg(id_tabela_pcp ORDER BY id_linha_producao)
    INTO linhas, produtos, itens, ordens
    FROM (SELECT DISTINCT ON (id_linha_producao) id_linha_producao, sequencial_produto, id_item_tabela_pcp, id_tabela_pcp
            FROM orvel_pcp.lote_entrada WHERE id_linha_producao IS NOT NULL
           ORDER BY id_linha_producao, id_lote_entrada DESC) x;
  -- The burst need not wait for the disk; the run commits as the stations do.
  IF ${porSegundo} = 0 THEN
    PERFORM set_config('synchronous_commit', 'off', false);
  END IF;
  FOR i IN 1..${n} LOOP
    k := 1 + i % array_length(linhas, 1);
    IF ${porSegundo} > 0 THEN
      -- The pause ends its own transaction: the box's transaction starts when its turn comes.
      PERFORM pg_sleep(greatest(0, extract(epoch FROM inicio + make_interval(secs => i / ${porSegundo}::float8) - clock_timestamp())));
      COMMIT;
    END IF;
    numero := 'M' || lpad(nextval('orvel_pcp.sq_lote_entrada')::text, 10, '0');
    INSERT INTO orvel_pcp.lote_entrada (numero_caixa, data_producao, sequencial_produto, peso, quantidade, producao,
           tara_total, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao)
    VALUES (numero, date_trunc('day', localtimestamp(0)), produtos[k], round((22 + random() * 6)::numeric, 3), 8, 1, 0.6,
            ordens[k], itens[k], linhas[k])
    RETURNING id_lote_entrada INTO id_le;
    INSERT INTO orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,
           string_plc, mensagem_erro, id_tabela_pcp)
    VALUES (linhas[k], 700000000 + id_le, id_le, date_trunc('day', localtimestamp(0)), 'bench', 'Gerado Lote Entrada', ordens[k])
    RETURNING id_producao_automatica INTO id_pa;
    COMMIT;
    INSERT INTO orvel_pcp.etiqueta_enviada (id_producao_automatica, id_lote_entrada, id_linha_producao, id_layout_exp,
           resolucao, zpl, impressora, resultado)
    VALUES (id_pa, id_le, linhas[k], 101, 8,
            convert_to('^XA^CI28^PW800^LL1200^FO40,40^A0N,40,40^FDContrafilé bovino resfriado^FS^FO40,320^BY3^BCN,120,Y,N,N^FD'
                       || numero || E'^FS^XZ\\r\\n', 'UTF8'), '127.0.0.1:9100', 'impressa');
    COMMIT;
  END LOOP;
END $$;`;
  return spawn('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', db, '-c', bloco], { stdio: ['ignore', 'ignore', 'inherit'] });
}
const termina = p => new Promise((ok, falha) => p.on('exit', c => (c === 0 ? ok() : falha(new Error('psql ' + c)))));

// The machine is shared: its load says how much the figures are worth.
const carga = () => `carga da máquina ${os.loadavg().map(x => x.toFixed(1)).join(' ')} em ${os.cpus().length} núcleos`;
console.log(carga());

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  protocolTimeout: 600000,
});
try {
  console.log(`\n1. Respostas com o dia carregado, sem caixas chegando (${url})`);
  for (const caminho of ['/', '/painel.js', '/chart.umd.js', '/api/linhas', '/api/graficos']) {
    await get(caminho);
    const tempos = [];
    for (let i = 0; i < 30; i++) tempos.push(await get(caminho));
    resumo(`GET ${caminho}`, tempos);
  }
  {
    const p = await browser.newPage();
    const telas = [], graficos = [];
    for (let i = 0; i < 5; i++) {
      const t0 = Date.now();
      await p.goto(url, { waitUntil: 'domcontentloaded' });
      await p.waitForSelector('article.linha', { timeout: 60000 });
      telas.push(Date.now() - t0);
      await p.waitForFunction(() => typeof Chart !== 'undefined' && Chart.getChart('grafico-pesos'), { timeout: 60000 });
      graficos.push(Date.now() - t0);
    }
    resumo('página no navegador: até as linhas', telas);
    resumo('página no navegador: até os gráficos', graficos);
    await p.close();
  }

  console.log(`\n2. ${paginas} páginas abertas; commit -> navegador`);
  const abertas = [];
  for (let i = 0; i < paginas; i++) {
    // A context of its own per page, as separate browsers: one browser keeps at most 6 connections
    // to a server, and each open page holds one for its event stream.
    const p = await (await browser.createBrowserContext()).newPage();
    // Every event and every new tile snapshot, timed as the page receives it.
    await p.evaluateOnNewDocument(() => {
      window.chegadas = [];
      window.snapshots = [];
      const Original = window.EventSource;
      window.EventSource = class extends Original {
        constructor(u, o) {
          super(u, o);
          this.addEventListener('message', m => { const e = JSON.parse(m.data); window.chegadas.push([Number(m.lastEventId), e.tipo, e.data, Date.now()]); });
          this.addEventListener('linhas', m => { window.snapshots.push([Date.now(), JSON.parse(m.data).reduce((s, l) => s + l.caixas_hoje, 0)]); });
        }
      };
    });
    await p.goto(url, { waitUntil: 'domcontentloaded' });
    abertas.push(p);
  }
  for (const p of abertas) await p.waitForSelector('#conexao[data-estado="ao-vivo"]', { timeout: 60000 });
  // Beside the pages, a plain client of the event stream (a plant system): the server's share of the
  // latency, without a browser's.
  const cliente = { chegadas: [], snapshots: [] };
  {
    let resto = '';
    cliente.pedido = http.get(url + 'api/eventos?linhas=1', { agent: false }, r => {
      r.setEncoding('utf8');
      r.on('data', pedaco => {
        const agora = Date.now();
        resto += pedaco;
        let fim;
        while ((fim = resto.indexOf('\n\n')) >= 0) {
          const bloco = resto.slice(0, fim);
          resto = resto.slice(fim + 2);
          let id = 0, tipo = 'message', dados = '';
          for (const linha of bloco.split('\n')) {
            if (linha.startsWith('id: ')) id = Number(linha.slice(4));
            else if (linha.startsWith('event: ')) tipo = linha.slice(7);
            else if (linha.startsWith('data: ')) dados += (dados ? '\n' : '') + linha.slice(6);
          }
          if (!dados) continue;
          const d = JSON.parse(dados);
          if (tipo === 'linhas') cliente.snapshots.push([agora, d.reduce((s, l) => s + l.caixas_hoje, 0)]);
          else cliente.chegadas.push([id, d.tipo, d.data, agora]);
        }
      });
    });
  }
  const alcancam = async (id, prazoMs) => {
    const fim = Date.now() + prazoMs;
    for (;;) {
      const ultimos = await Promise.all(abertas.map(p => p.evaluate(() => (window.chegadas.length ? window.chegadas.at(-1)[0] : 0))));
      if (ultimos.every(u => u >= id)) return true;
      if (Date.now() > fim) return false;
      await espera(500);
    }
  };

  let t = Date.now();
  await termina(caixas(enche, 0));
  const ultimoEnche = Number(sql('select max(id_aviso_estacao) from orvel_pcp.aviso_estacao'));
  const alcancou = await alcancam(ultimoEnche, 180000);
  console.log(`rajada: ${enche} caixas e suas etiquetas (${2 * enche} eventos) em ${((Date.now() - t) / 1000).toFixed(1)} s;` +
    ` páginas ${alcancou ? 'em dia' : 'ATRASADAS'} depois dela`);

  // The run: events at the rate, memory and CPU sampled, the API timed now and then.
  const inicioId = Number(sql('select max(id_aviso_estacao) from orvel_pcp.aviso_estacao'));
  const memoria = [[0, rssKb()]];
  const cpu0 = cpuTicks();
  const postmaster = Number(process.env.ORVEL_PG_PID || 0);
  const navegador0 = cpuArvore(browser.process().pid), servidor0 = postmaster ? cpuArvore(postmaster) : 0;
  const linhasCarga = [], paginaCarga = [];
  t = Date.now();
  const insercao = caixas(Math.round(segundos * taxa), taxa);
  let rodando = true;
  const fimInsercao = termina(insercao).finally(() => { rodando = false; });
  const amostrador = setInterval(() => memoria.push([(Date.now() - t) / 1000, rssKb()]), 1000);
  while (rodando) {
    await espera(2000);
    linhasCarga.push(await get('/api/linhas'));
    paginaCarga.push(await get('/'));
  }
  clearInterval(amostrador);
  await fimInsercao;
  const duracao = (Date.now() - t) / 1000;
  const cpu = (cpuTicks() - cpu0) / tick;
  const cpuNavegador = (cpuArvore(browser.process().pid) - navegador0) / tick;
  const cpuServidor = postmaster ? (cpuArvore(postmaster) - servidor0) / tick : NaN;
  memoria.push([duracao, rssKb()]);
  const fimId = Number(sql('select max(id_aviso_estacao) from orvel_pcp.aviso_estacao'));
  const emDia = await alcancam(fimId, 60000);

  // The commits of the run, from the announcements (data_aviso: the start of each row's transaction,
  // a box's two inserts before its commit, so at most a millisecond or two early).
  const commits = new Map(sql(`select id_aviso_estacao || '|' || tipo || '|' || to_char(data_aviso, 'YYYY-MM-DD"T"HH24:MI:SS.MS')
      from orvel_pcp.aviso_estacao where id_aviso_estacao > ${inicioId} order by id_aviso_estacao`)
    .split('\n').filter(Boolean).map(l => { const [id, tipo, d] = l.split('|'); return [Number(id), { tipo, quando: epoch(d) }]; }));
  const caixasEmOrdem = [...commits.values()].filter(c => c.tipo === 'caixa').map(c => c.quando);
  // Each page's arrivals (and the plain client's, measured apart).
  const medidas = (chegadas, snapshots, eventos, eventosCaixa, telas, faltam) => {
    const vistos = new Set();
    for (const [id, tipo, , chegou] of chegadas) {
      if (id <= inicioId || !commits.has(id)) continue;
      vistos.add(id);
      const atraso = chegou - commits.get(id).quando;
      eventos.push(atraso);
      if (tipo === 'caixa') eventosCaixa.push(atraso);
    }
    faltam.push(commits.size - vistos.size);
    // A tile snapshot whose day count went past the count before the run shows every box up to it.
    const antes = snapshots.filter(s => s[0] < t).at(-1)?.[1] ?? 0;
    let k = 0;
    for (const [quando, total] of snapshots) {
      while (k < caixasEmOrdem.length && total - antes > k) {
        telas.push(quando - caixasEmOrdem[k]);
        k++;
      }
    }
  };
  const eventos = [], eventosCaixa = [], telas = [], faltam = [];
  for (const p of abertas) {
    const [chegadas, snapshots] = await p.evaluate(() => [window.chegadas, window.snapshots]);
    medidas(chegadas, snapshots, eventos, eventosCaixa, telas, faltam);
  }
  cliente.pedido.destroy();
  const clienteEventos = [], clienteCaixa = [], clienteTelas = [], clienteFaltam = [];
  medidas(cliente.chegadas, cliente.snapshots, clienteEventos, clienteCaixa, clienteTelas, clienteFaltam);
  console.log(`execução: ${duracao.toFixed(0)} s, ${caixasEmOrdem.length} caixas (${(caixasEmOrdem.length / duracao).toFixed(1)}/s)` +
    ` e ${commits.size} eventos; páginas ${emDia ? 'em dia' : 'ATRASADAS'} no fim; eventos que faltaram por página: ${faltam.join(" ")}, ao cliente SSE: ${clienteFaltam[0]}`);
  resumo('evento de caixa: commit -> página', eventosCaixa);
  resumo('qualquer evento: commit -> página', eventos);
  resumo('tile com a caixa: commit -> página', telas);
  resumo('evento de caixa: commit -> cliente SSE', clienteCaixa);
  resumo('tile com a caixa: commit -> cliente SSE', clienteTelas);
  resumo('GET /api/linhas durante a execução', linhasCarga);
  resumo('GET / durante a execução', paginaCarga);
  const pc = x => `${(100 * x / duracao).toFixed(1)} %`;
  console.log(`CPU, em núcleos: orvel-painel ${pc(cpu)}, PostgreSQL ${pc(cpuServidor)} (com a inserção das caixas),` +
    ` chromium com ${paginas} páginas ${pc(cpuNavegador)}`);

  console.log(carga());
  console.log(`\n3. Memória (RSS) do orvel-painel com ${paginas} páginas abertas`);
  const mb = kb => (kb / 1024).toFixed(1);
  // Sampled every second; what the process keeps is the floor of each 30 s window (the samples
  // above it are requests in flight).
  const pisos = [];
  for (const [s, kb] of memoria) {
    const janela = Math.floor(s / 30);
    if (!pisos[janela] || kb < pisos[janela][1]) pisos[janela] = [janela * 30 + 15, kb];
  }
  const janelas = pisos.filter(Boolean);
  const passo = Math.max(1, Math.floor(janelas.length / 12));
  console.log('piso por 30 s: ' + janelas.filter((_, i) => i % passo === 0 || i === janelas.length - 1)
    .map(([s, kb]) => `${s.toFixed(0)} s: ${mb(kb)} MB`).join(', '));
  // Flat: over the second half of the run (the burst filled the memory of recent events before it),
  // the trend of the floors (least squares) would add less than 10 MB or 5 % in an hour.
  const metade = janelas.filter(([s]) => s >= duracao / 2);
  const mx = metade.reduce((a, m) => a + m[0], 0) / metade.length, my = metade.reduce((a, m) => a + m[1], 0) / metade.length;
  const inclinacao = metade.reduce((a, m) => a + (m[0] - mx) * (m[1] - my), 0) /
    Math.max(1e-9, metade.reduce((a, m) => a + (m[0] - mx) ** 2, 0)); // KB per second
  const porHora = inclinacao * 3600;
  console.log(`início ${mb(memoria[0][1])} MB, fim ${mb(memoria.at(-1)[1])} MB, máximo ${mb(memoria.reduce((a, m) => Math.max(a, m[1]), 0))} MB;` +
    ` tendência da segunda metade: ${porHora >= 0 ? '+' : ''}${mb(porHora)} MB/h ->` +
    ` ${porHora < Math.max(10240, my * 0.05) ? 'estável' : 'CRESCENDO'}`);
} finally {
  await browser.close();
}
// Whatever is still open (a stream cut short by an error) does not keep the benchmark waiting.
process.exit(0);
