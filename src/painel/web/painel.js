// The plant overview's page. Every value from the database is put on the page as text
// (textContent), never as markup: a product description is shown as it was typed.
'use strict';

const SITUACOES = {
  executando: 'Produzindo', parada: 'Parada', iniciando: 'Iniciando', falha: 'Falha',
  silenciosa: 'Silenciosa', sem_estacao: 'Sem estação',
};
const MAXIMO_EVENTOS = 50;
const numero = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 3, maximumFractionDigits: 3 });
const porcento = new Intl.NumberFormat('pt-BR', { style: 'percent', maximumFractionDigits: 1 });

// An element with a class and text (both optional).
function el(tag, classe, texto) {
  const e = document.createElement(tag);
  if (classe) e.className = classe;
  if (texto !== undefined && texto !== null) e.textContent = String(texto);
  return e;
}
function kg(v) { return v === null || v === undefined ? '—' : numero.format(Number(v)) + ' kg'; }
function hora(iso) { return iso ? iso.replace('T', ' ').slice(0, 19) : '—'; }

// ---- tiles --------------------------------------------------------------------------------
function numeroTile(valor, rotulo) {
  const d = el('div');
  d.append(el('b', null, valor), el('span', null, rotulo));
  return d;
}

// `anterior`: the line's tile as drawn before; its label picture is kept when it shows the same
// label, so a new snapshot costs no new picture.
function desenhaLinha(l, anterior) {
  const a = el('article', 'linha');
  a.dataset.linha = l.id_linha_producao;
  a.dataset.situacao = l.situacao;
  const h = el('h2');
  h.append(el('span', 'nome', l.linha), el('span', 'situacao', SITUACOES[l.situacao] || l.situacao));
  a.append(h);
  const n = el('div', 'numeros');
  n.append(numeroTile(l.caixas_hora, 'caixas nesta hora'), numeroTile(l.caixas_hoje, 'caixas hoje'),
    numeroTile(porcento.format(l.taxa_recusa || 0), 'recusas'));
  n.lastChild.dataset.campo = 'taxa';
  n.firstChild.dataset.campo = 'hora';
  n.children[1].dataset.campo = 'hoje';
  a.append(n);
  if (l.recusas_frequentes && l.recusas_frequentes.length) {
    const ul = el('ol', 'codigos');
    for (const r of l.recusas_frequentes) ul.append(el('li', null, `${r.codigo} (${r.quantidade}): ${r.texto}`));
    a.append(ul);
  }
  a.append(el('p', 'detalhe impressora', 'Impressora: ' + (l.estado_impressora || '—')));
  // Lines whose weight comes from their controller have no scale of the station's own.
  if (l.estado_balanca) {
    const b = el('p', 'detalhe balanca', 'Balança: ' + l.estado_balanca);
    b.dataset.estado = l.estado_balanca.startsWith('erro') ? 'erro' : l.estado_balanca === 'sem leitura' ? 'sem-leitura' : 'ok';
    a.append(b);
  }
  if (l.estacao) a.append(el('p', 'detalhe estacao', `Estação ${l.estacao}` + (l.versao ? ` (versão ${l.versao})` : '')));
  const u = l.ultima_caixa;
  if (u) {
    const d = el('div', 'ultima');
    if (u.id_etiqueta_enviada) {
      // The previous picture stays until the new one has loaded: no blank between two boxes.
      const img = (anterior && anterior.querySelector('.ultima img')) || el('img');
      img.alt = 'Etiqueta da caixa ' + (u.numero_caixa || '');
      // Drawn by the server at twice the tile's width (sharp on dense screens, small to decode).
      const src = `/etiqueta/${Number(u.id_etiqueta_enviada)}.png?largura=240`;
      if (img.getAttribute('src') !== src) img.src = src;
      d.append(img);
    }
    const t = el('div');
    t.append(el('div', 'produto', `${u.codigo_produto} ${u.produto}`), el('div', 'peso', kg(u.peso_liquido)),
      el('div', 'numero-caixa', 'Caixa ' + (u.numero_caixa || '—')), el('div', 'quando', hora(u.data)));
    d.append(t);
    a.append(d);
  } else {
    a.append(el('p', 'detalhe', 'Nenhuma caixa hoje.'));
  }
  return a;
}

// The tiles follow the snapshots (several a second on a busy plant): only a tile whose line changed
// is drawn again, and the page's tiles are replaced only when lines come, go or change places.
const tiles = new Map(); // id_linha_producao -> { chave, el }
function desenhaLinhas(linhas) {
  const alvo = document.getElementById('linhas');
  const novas = [];
  const vistas = new Set();
  for (const l of linhas) {
    const chave = JSON.stringify(l);
    let t = tiles.get(l.id_linha_producao);
    if (!t || t.chave !== chave) {
      const elemento = desenhaLinha(l, t && t.el);
      if (t && t.el.parentNode === alvo) alvo.replaceChild(elemento, t.el);
      t = { chave, el: elemento };
      tiles.set(l.id_linha_producao, t);
    }
    vistas.add(l.id_linha_producao);
    novas.push(t.el);
  }
  for (const id of [...tiles.keys()]) if (!vistas.has(id)) tiles.delete(id);
  if (!novas.length) novas.push(el('p', null, 'Nenhuma linha automatizada ativa.'));
  const atuais = alvo.children;
  if (atuais.length !== novas.length || novas.some((e, i) => atuais[i] !== e)) alvo.replaceChildren(...novas);
}

// ---- events -------------------------------------------------------------------------------
function textoEvento(e) {
  const linha = e.linha || (e.id_linha_producao !== null ? 'linha ' + e.id_linha_producao : '');
  if (e.tipo === 'estado') return `${hora(e.data)} ${linha}: estação ${e.estacao || ''} ${SITUACOES[e.estado] || e.estado}`;
  if (e.tipo === 'etiqueta') return `${hora(e.data)} ${linha}: etiqueta ${e.resultado || ''}${e.motivo ? ' – ' + e.motivo : ''}`;
  const produto = e.produto ? ` ${e.codigo_produto} ${e.produto}` : '';
  const caixa = e.numero_caixa ? ` caixa ${e.numero_caixa} ${kg(e.peso_liquido)}` : '';
  return `${hora(e.data)} ${linha}:${produto}${caixa} ${e.mensagem || ''}`;
}

// Events are put on the list a few times a second, together: a busy plant sends dozens a second,
// and laying the list out again for each would cost the page more than everything else it does.
const eventosPendentes = [];
let listaAgendada = null;
function mostraEvento(e) {
  eventosPendentes.push(e);
  if (!listaAgendada) listaAgendada = setTimeout(descarregaEventos, 250);
}
function descarregaEventos() {
  listaAgendada = null;
  const ol = document.getElementById('eventos');
  const novos = document.createDocumentFragment();
  for (const e of eventosPendentes.splice(0).slice(-MAXIMO_EVENTOS).reverse()) {
    const li = el('li', null, textoEvento(e));
    li.dataset.tipo = e.tipo;
    li.dataset.id = e.id;
    novos.append(li);
  }
  ol.prepend(novos);
  while (ol.children.length > MAXIMO_EVENTOS) ol.lastChild.remove();
}

// ---- plots --------------------------------------------------------------------------------
const graficos = {};
let dadosGraficos = null;
// A chart is drawn once and then given new data (drawing it anew every few seconds would cost each
// open page far more).
function grafico(id, config) {
  if (typeof Chart === 'undefined') return;
  const g = graficos[id];
  if (g && (g.config.type || '') === (config.type || '')) {
    g.data = config.data;
    g.options = config.options || {};
    g.update('none');
    return;
  }
  if (g) g.destroy();
  graficos[id] = new Chart(document.getElementById(id), config);
}
function rotuloFaixa(f) { return `${String(Math.floor(f / 6)).padStart(2, '0')}:${String((f % 6) * 10).padStart(2, '0')}`; }

function desenhaGraficos(d) {
  dadosGraficos = d;
  const faixas = [...new Set(d.faixas.map(f => f.faixa))].sort((a, b) => a - b);
  const linhas = [...new Map(d.faixas.map(f => [f.id_linha_producao, f.linha || String(f.id_linha_producao)])).entries()];
  const conjuntos = [];
  linhas.forEach(([id, nome], i) => {
    const cor = `hsl(${(i * 67) % 360} 55% 45%)`;
    const de = tipo => faixas.map(fx => { const f = d.faixas.find(x => x.id_linha_producao === id && x.faixa === fx); return f ? f[tipo] : 0; });
    conjuntos.push({ label: `${nome} – boas`, data: de('boas'), backgroundColor: cor, stack: String(id) });
    conjuntos.push({ label: `${nome} – recusadas`, data: de('recusadas'), backgroundColor: `hsl(${(i * 67) % 360} 55% 75%)`, stack: String(id) });
  });
  grafico('grafico-faixas', { type: 'bar', data: { labels: faixas.map(rotuloFaixa), datasets: conjuntos },
    options: { animation: false, maintainAspectRatio: false, scales: { x: { stacked: true }, y: { stacked: true, beginAtZero: true } } } });
  grafico('grafico-recusas', { type: 'bar', data: { labels: d.recusas.map(r => r.codigo),
    datasets: [{ label: 'Recusas', data: d.recusas.map(r => r.quantidade), backgroundColor: '#c0392b' }] },
    options: { animation: false, maintainAspectRatio: false, indexAxis: 'y', plugins: { legend: { display: false } } } });
  const sel = document.getElementById('produto-pesos');
  const escolhido = sel.value;
  sel.replaceChildren(...d.produtos.map(p => { const o = el('option', null, `${p.codigo_produto} ${p.produto}`); o.value = String(p.sequencial_produto); return o; }));
  if (escolhido && [...sel.options].some(o => o.value === escolhido)) sel.value = escolhido;
  desenhaPesos();
}

function desenhaPesos() {
  const resumo = document.getElementById('resumo-pesos');
  const sel = document.getElementById('produto-pesos');
  const p = dadosGraficos && dadosGraficos.produtos.find(x => String(x.sequencial_produto) === sel.value);
  if (!p) { resumo.textContent = 'Nenhuma caixa registrada hoje.'; grafico('grafico-pesos', { type: 'bar', data: { labels: [], datasets: [] } }); return; }
  // The weights come counted in classes from `inicio`, `passo` kg wide (the server reads the day's
  // boxes once for every open page).
  const contagem = p.classes.map(Number);
  const min = Number(p.inicio), passo = Number(p.passo);
  const rotulos = contagem.map((_, i) => numero.format(min + i * passo));
  const marca = (v, cor, nome) => v === null || v === undefined ? null
    : { type: 'line', label: nome, data: contagem.map((_, i) => (Math.abs(min + i * passo - v) < passo / 2 ? Math.max(...contagem) : null)),
      borderColor: cor, backgroundColor: cor, pointRadius: 6, showLine: false };
  const conjuntos = [{ type: 'bar', label: 'Caixas', data: contagem, backgroundColor: '#2f6fb3' },
    marca(p.limite_minimo, '#c62828', 'Limite mínimo'), marca(p.limite_maximo, '#c62828', 'Limite máximo'),
    marca(p.media, '#1f8a3b', 'Média'), marca(p.peso_padrao, '#7b1fa2', 'Peso padrão')].filter(Boolean);
  grafico('grafico-pesos', { data: { labels: rotulos, datasets: conjuntos }, options: { animation: false, maintainAspectRatio: false } });
  let texto = `${p.caixas} caixas; média ${kg(p.media)}; limites ${kg(p.limite_minimo)} a ${kg(p.limite_maximo)}`;
  if (p.peso_padrao !== null && p.peso_padrao !== undefined) texto += `; peso padrão ${kg(p.peso_padrao)}, sobrepeso hoje ${kg(p.sobrepeso)}`;
  resumo.textContent = texto + '.';
}

// The plots follow the boxes some seconds behind, which a chart of 10-minute slots can afford: a page
// asks for them 6 s after a box (the server reads the day's weights again at most every 5 s, for all
// pages), and once more 6 s later when boxes came meanwhile. So a busy plant costs each page one
// request and one redraw every 6 s, and every box is in the plots within 12 s.
let graficosAgendados = null, outraCaixa = false;
async function atualizaGraficos() {
  try {
    const r = await fetch('/api/graficos', { cache: 'no-store' });
    if (r.ok) desenhaGraficos(await r.json());
  } catch (e) { /* the next box or the timer tries again */ }
}
function caixaChegou() {
  if (graficosAgendados) { outraCaixa = true; return; }
  graficosAgendados = setTimeout(async () => {
    outraCaixa = false;
    await atualizaGraficos();
    graficosAgendados = null;
    if (outraCaixa) caixaChegou();
  }, 6000);
}

// ---- box search ---------------------------------------------------------------------------
function tabela(pares) {
  const t = el('table');
  for (const [k, v] of pares) { const tr = el('tr'); tr.append(el('th', null, k), el('td', null, v ?? '—')); t.append(tr); }
  return t;
}

async function buscaCaixa(ev) {
  ev.preventDefault();
  const alvo = document.getElementById('resultado-busca');
  const termo = document.getElementById('numero-busca').value.trim();
  if (!termo) return;
  alvo.replaceChildren(el('p', null, 'Buscando…'));
  let r;
  try { r = await fetch('/api/caixa?numero=' + encodeURIComponent(termo), { cache: 'no-store' }); } catch (e) {
    alvo.replaceChildren(el('p', 'erro', 'Sem resposta do painel.')); return;
  }
  if (r.status === 404) { alvo.replaceChildren(el('p', 'erro', `Caixa ${termo} não encontrada.`)); return; }
  if (!r.ok) { alvo.replaceChildren(el('p', 'erro', await r.text())); return; }
  const c = await r.json();
  const partes = [];
  const g = c.registro;
  if (g) {
    partes.push(el('h3', null, `Caixa ${g.numero_caixa || ''}`), tabela([
      ['Produto', `${g.codigo_produto} ${g.produto}`], ['Linha', g.linha], ['Ordem de produção', g.ordem ? `${g.id_tabela_pcp} – ${g.ordem}` : g.id_tabela_pcp],
      ['Item da ordem', g.id_item_tabela_pcp], ['Pré-etiqueta', c.id_pre_etiqueta], ['Lote de separação', g.id_lote_separacao],
      ['Posição no lote', g.posicao_lote], ['Amostra', g.amostra], ['Peso líquido', kg(g.peso_liquido)], ['Tara', kg(g.tara)],
      ['Peso real (peso padrão)', g.peso_padrao_real === null ? '—' : kg(g.peso_padrao_real)], ['Peças', g.pecas],
      ['Produção', g.data_producao], ['Validade', g.data_validade], ['Abate', g.data_abate], ['Registrada em', hora(g.data_criacao)]]));
  } else {
    partes.push(el('h3', null, `Pré-etiqueta ${c.id_pre_etiqueta}: nenhuma caixa registrada`));
  }
  const et = el('div', 'etiquetas');
  for (const e of c.etiquetas) {
    const f = el('figure');
    // The picture at the size shown; a click opens it as printed.
    const a = el('a');
    a.href = `/etiqueta/${Number(e.id_etiqueta_enviada)}.png`;
    a.target = '_blank';
    const img = el('img'); img.alt = 'Etiqueta ' + e.id_etiqueta_enviada; img.src = `${a.href}?largura=400`;
    a.append(img);
    f.append(a, el('figcaption', null, `${hora(e.data_envio)} ${e.resultado}${e.motivo ? ' – ' + e.motivo : ''} (${e.impressora || ''})`));
    et.append(f);
  }
  partes.push(el('h4', null, 'Etiquetas enviadas'), c.etiquetas.length ? et : el('p', null, 'Nenhuma etiqueta registrada.'));
  const ol = el('ol');
  for (const e of c.eventos) ol.append(el('li', null, `${hora(e.data)} ${e.mensagem || ''}`));
  partes.push(el('h4', null, 'Eventos'), ol);
  alvo.replaceChildren(...partes);
}

// ---- live ---------------------------------------------------------------------------------
function conexao(estado, texto) {
  const c = document.getElementById('conexao');
  c.dataset.estado = estado;
  c.textContent = texto;
}

function conecta() {
  const fonte = new EventSource('/api/eventos?linhas=1');
  fonte.onopen = () => conexao('ao-vivo', 'ao vivo');
  fonte.onerror = () => conexao('reconectando', 'reconectando…');
  fonte.addEventListener('linhas', m => desenhaLinhas(JSON.parse(m.data)));
  fonte.onmessage = m => {
    const e = JSON.parse(m.data);
    mostraEvento(e);
    if (e.tipo === 'caixa' || e.tipo === 'recusa') caixaChegou();
  };
}

async function inicia() {
  document.getElementById('form-busca').addEventListener('submit', buscaCaixa);
  document.getElementById('produto-pesos').addEventListener('change', desenhaPesos);
  try {
    const r = await fetch('/api/linhas', { cache: 'no-store' });
    if (r.ok) desenhaLinhas(await r.json());
  } catch (e) { /* the stream brings them */ }
  conecta();
  atualizaGraficos();
  setInterval(atualizaGraficos, 30000);
}

document.addEventListener('DOMContentLoaded', inicia);
