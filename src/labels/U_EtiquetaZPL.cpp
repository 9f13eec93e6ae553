/*
 * Turns a label layout's SQL statement and ZPL templates into label texts and sends them to the
 * station's printer. ProcessaLayoutZPL reads the layout and station settings in one query, picks
 * the template by resolution code, binds the caller's parameters into the statement
 * (LigaParametrosEtiqueta) and runs it. Each row then becomes one label through
 * TModeloZPL::Substitui. SubstituiEtiquetasZPL collects every label before EnviaEtiquetasZPL sends
 * them one by one and stamps the layout's use after each. TModeloZPL splits its template once and
 * fills it on a fast path, falling back to SubstituiPassoAPasso; any substitution that needs it
 * goes through ProtegeValoresZpl with a per-character mask of which characters came from values.
 */
#include "U_EtiquetaZPL.h"

#include "FormatoModulo.h"
#include "ParametrosNomeados.h"
#include "ProtecaoValoresZpl.h"
#include "Query.h"
#include "SaidaImpressora.h"
#include "U_ORVEL.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// Connection name used by every query in this file and by MarcaUsoLayout.
const QString kDataBase = QStringLiteral("Data_Base");
// The trailing space is part of the prefix: "<<UNICODEX>>" is a plain placeholder labelled
// "UNICODEX", while "<<UNICODE X>>" is column X with its value hex-decoded.
const QString kUnicode = QStringLiteral("UNICODE ");

// Blanks as the operators' texts count them: every control character and the space.
bool SoBrancos(const QString& texto) {
    // Any code point up to 0x20 counts as blank, so an empty string is all blanks and returns
    // true.
    for (QChar c : texto)
        if (c.unicode() > ' ')
            return false;
    return true;
}

bool NumeroDoValor(const QVariant& v, double& r) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        r = v.toDouble();
        return true;
    case QMetaType::QString:
        return TryStrToFloat(v.toString().trimmed(), r);
    default:
        return false;
    }
}

// Qt dates are converted but succeed only when valid, though r is written either way; strings are
// trimmed and parsed; any other type is read as a number, taken as the date's serial value.
bool DataDoValor(const QVariant& v, TDateTime& r) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        r = DateTimeFromQt(v.toDateTime());
        return v.toDateTime().isValid();
    case QMetaType::QDate:
        r = DateFromQt(v.toDate());
        return v.toDate().isValid();
    case QMetaType::QString:
        return TryStrToDateTime(v.toString().trimmed(), r);
    default:
        return NumeroDoValor(v, r);
    }
}

// Binds one label parameter with its declared type; false when the value does not fit the type.
bool AplicaParametro(TParam& bind, const TParametrosEtiqueta& p) {
    const QVariant& v = p.valor;
    // A null value fits every type: each branch below clears the bind and reports success.
    const bool nulo = !v.isValid() || v.isNull();
    double numero = 0;
    switch (p.tipoDados) {
    case TFieldType::ftString:
        if (nulo)
            bind.Clear();
        else
            bind.SetAsString(TextoDoValor(v));
        return true;
    case TFieldType::ftInteger:
        if (nulo) {
            bind.Clear();
            return true;
        }
        // The range check comes before qRound so a value such as 3e9 fails instead of overflowing;
        // inside the range 2.5 binds as 3.
        if (!NumeroDoValor(v, numero) || numero < double(INT_MIN) || numero > double(INT_MAX))
            return false;
        bind.SetAsInteger(qRound(numero));
        return true;
    case TFieldType::ftFloat:
        if (nulo) {
            bind.Clear();
            return true;
        }
        if (!NumeroDoValor(v, numero))
            return false;
        bind.SetAsFloat(numero);
        return true;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        if (nulo) {
            bind.Clear();
            return true;
        }
        if (!DataDoValor(v, numero))
            return false;
        if (p.tipoDados == TFieldType::ftDate)
            bind.SetAsDate(numero);
        else
            bind.SetAsDateTime(numero);
        return true;
    }
    // A declared type outside these cases does not fit, and LigaParametrosEtiqueta raises for it.
    return false;
}

QString IdTexto(double id) { return FloatToStr(id); }

// QString::replace(marcador, valor, Qt::CaseInsensitive) that also keeps, per character, whether it
// came from a value (deValor, one byte each): the printer must take no command from those.
void SubstituiMarcador(QString& texto, QByteArray& deValor, const QString& marcador, const QString& valor) {
    // Rebuilds text and mask together: literal stretches copy their mask bytes, each inserted
    // value is marked with 1s. Precondition: deValor has one byte per character of texto. Matching
    // is case-insensitive and resumes after the replaced marker in the old text, so a value
    // holding the marker is not replaced again. Example: "A<<X>>B" with mask 0000000, marker
    // "<<X>>", value "12" gives "A12B" with mask 0110.
    QString r;
    QByteArray m;
    qsizetype de = 0;
    for (qsizetype p = texto.indexOf(marcador, 0, Qt::CaseInsensitive); p >= 0;
         p = texto.indexOf(marcador, de, Qt::CaseInsensitive)) {
        r += QStringView(texto).mid(de, p - de);
        m.append(deValor.constData() + de, p - de);
        r += valor;
        m.append(valor.size(), '\1');
        de = p + marcador.size();
    }
    r += QStringView(texto).mid(de);
    m.append(deValor.constData() + de, deValor.size() - de);
    texto = std::move(r);
    deValor = std::move(m);
}

// Every check in this file reports through this throw; [[noreturn]] lets callers go on as if the
// check passed.
[[noreturn]] void Falha(const QString& mensagem) { throw Exception(mensagem); }

} // namespace

// ---- TParametrosEtiquetaList -------------------------------------------------------------------

int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> Value) {
    // Returns the new item's index.
    FItens.push_back(std::move(Value));
    return int(FItens.size()) - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, TFieldType tipoDados) {
    auto p = std::make_unique<TParametrosEtiqueta>();
    p->nome = nome;
    p->valor = valor;
    p->tipoDados = tipoDados;
    return Add(std::move(p));
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int Index) const {
    // An out-of-range index raises instead of reading past the vector.
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("Índice de parâmetro de etiqueta fora da lista (%1)").arg(Index));
    return FItens[size_t(Index)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString& ParamName) const {
    // Lookup ignores case; with duplicate names the first added wins; nullptr when none matches.
    const QString procurado = ParamName.toUpper();
    for (const auto& p : FItens)
        if (p->nome.toUpper() == procurado)
            return p.get();
    return nullptr;
}

const std::vector<TDefinicaoParametroEtiqueta>& TabelaParametrosEtiqueta() {
    using enum TFieldType;
    // Each row: name, the type a parameter of that name binds with, whether it belongs in the
    // field list, and its type there. DATA_VALIDADE binds as a date-time but is listed as a date.
    static const std::vector<TDefinicaoParametroEtiqueta> tabela = {
        {"ID_LOTE_ENTRADA", ftFloat, true, ftFloat},
        {"NUMERO_CAIXA", ftString, true, ftString},
        {"ID_IDIOMA", ftFloat, true, ftFloat},
        {"MAQUINA", ftString, true, ftString},
        {"DATA_IMPRESSA", ftDateTime, true, ftDateTime},
        {"DATA_PRODUCAO", ftDateTime, true, ftDateTime},
        {"DATA", ftDateTime, false, ftDateTime},
        {"PESO", ftFloat, true, ftFloat},
        {"NUMERO_LOTE", ftFloat, true, ftFloat},
        {"DATA_VALIDADE", ftDateTime, true, ftDate},
        {"QUANTIDADE", ftFloat, true, ftFloat},
        {"CODIGO_PRODUTO", ftString, true, ftString},
        {"TARA_CAIXA", ftFloat, true, ftFloat},
        {"TARA_EMBALAGEM", ftFloat, true, ftFloat},
        {"PESO_BRUTO", ftFloat, true, ftFloat},
        {"PESO_LIQUIDO", ftFloat, true, ftFloat},
        {"SEQUENCIAL_PRODUTO", ftFloat, true, ftFloat},
        {"CODIGO_EMPRESA", ftFloat, true, ftFloat},
        {"EMPRESA", ftFloat, true, ftFloat},
        {"CLIENTE", ftFloat, true, ftFloat},
        {"CODIGO_FABRICA", ftString, true, ftString},
        {"PRODUTO_SIMILAR", ftString, true, ftString},
        {"SEQUENCIAL_PRODUTO_SIMILAR", ftFloat, true, ftFloat},
        {"ID_CARCACA_PESAGEM", ftFloat, true, ftFloat},
        {"CRACHA", ftString, true, ftString},
        {"DATA_ABATE", ftDateTime, true, ftDateTime},
        {"EMPRESA_CONECTADA", ftFloat, true, ftFloat},
        {"ID_PALLET", ftFloat, true, ftFloat},
        {"ID_GANCHEIRA", ftFloat, true, ftFloat},
        {"BANDA", ftInteger, true, ftInteger},
        {"RASTREABILIDADE", ftString, false, ftString},
        {"ID_TABELA_PCP", ftFloat, false, ftFloat},
        {"ID_ITEM_TABELA_PCP", ftFloat, false, ftFloat},
        {"REPRESENTANTE", ftInteger, false, ftInteger},
        {"QUANTIDADE_ETIQUETAS", ftInteger, false, ftInteger},
        {"CODIGO_BARRA", ftString, false, ftString},
    };
    return tabela;
}

bool TipoParametroListaCampos(const QString& nome, TFieldType& tipo) {
    const QString n = nome.toUpper();
    for (const auto& d : TabelaParametrosEtiqueta())
        if (n == QLatin1String(d.nome)) {
            // tipo is written on any match, also when the name is not in the field list and false
            // is returned (e.g. "data" gives ftDateTime and false); unknown names leave it
            // untouched.
            tipo = d.tipoListaCampos;
            return d.listaCampos;
        }
    return false;
}

// Null gives an empty string; a date or date-time formats through DateToStr or DateTimeToStr when
// it reads as a date, and otherwise falls back to TextoDoValor like every other type.
QString TextoParametroEtiqueta(const TParametrosEtiqueta& p) {
    const QVariant& v = p.valor;
    if (!v.isValid() || v.isNull())
        return QString();
    TDateTime data = 0;
    switch (p.tipoDados) {
    case TFieldType::ftDate:
        return DataDoValor(v, data) ? DateToStr(data) : TextoDoValor(v);
    case TFieldType::ftDateTime:
        return DataDoValor(v, data) ? DateTimeToStr(data) : TextoDoValor(v);
    default:
        return TextoDoValor(v);
    }
}

void LigaParametrosEtiqueta(TQuery& q, const QStringList& binds, const TParametrosEtiquetaList& parametros,
                            double idLayout) {
    // Every name in the statement is checked before any is bound, so a missing parameter fails
    // with nothing bound. Names match parameters ignoring case.
    for (const QString& bind : binds)
        if (!parametros.GetParam(bind))
            Falha(QStringLiteral("Parâmetro (") + bind + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                  IdTexto(idLayout) + QStringLiteral(") não previsto na Rotina de Impressão"));
    for (const QString& bind : binds) {
        const TParametrosEtiqueta& p = *parametros.GetParam(bind);
        // The error shows the declared type as its enumerator number.
        if (!AplicaParametro(q.ParamByName(bind), p))
            Falha(QStringLiteral("Atenção Problemas no parâmetro ") + bind + QStringLiteral(" com valor ") +
                  TextoDoValor(p.valor) + QStringLiteral(" e tipo de dados ") + QString::number(int(p.tipoDados)));
    }
}

// Names outside the table bind as strings.
TFieldType TipoParametroEtiqueta(const QString& nome) {
    const QString n = nome.toUpper();
    for (const auto& d : TabelaParametrosEtiqueta())
        if (n == QLatin1String(d.nome))
            return d.tipo;
    return TFieldType::ftString;
}

// ---- TModeloZPL --------------------------------------------------------------------------------

TModeloZPL::TModeloZPL(QString modelo) : FModelo(std::move(modelo)) {
    // Scans each "<<" for the next ">>" after it; everything between is the label. A "<<" with no
    // closing ">>" after it leaves the rest of the template literal.
    const QString abre = QStringLiteral("<<"), fecha = QStringLiteral(">>");
    qsizetype i = 0;
    const qsizetype n = FModelo.size();
    while (i < n) {
        const qsizetype p = FModelo.indexOf(abre, i);
        const qsizetype q = p < 0 ? -1 : FModelo.indexOf(fecha, p + 2);
        if (p < 0 || q < 0) {
            FTrechos.push_back({i, n - i, false, false, true, {}, {}});
            break;
        }
        if (p > i)
            FTrechos.push_back({i, p - i, false, false, true, {}, {}});
        // "<<A>>" gives label "A"; the close is searched from p + 2, so "<<>>" is a placeholder
        // with an empty label.
        QString rotulo = FModelo.mid(p + 2, q - p - 2);
        // "<<<A>>" or "<<A<<B>>": the literal rules find placeholders this scan would not.
        if (rotulo.contains(QLatin1Char('<')) || rotulo.contains(QLatin1Char('>')))
            FComplexo = true;
        TTrecho t{p, q + 2 - p, true, false, true, {}, {}};
        // The prefix is recognised in any case, but only capital "UNICODE " is exact; the
        // replacement paths only count a placeholder as present in its exact form.
        if (rotulo.startsWith(kUnicode, Qt::CaseInsensitive)) {
            t.unicode = true;
            t.exato = rotulo.startsWith(kUnicode, Qt::CaseSensitive);
            rotulo = rotulo.mid(kUnicode.size());
        }
        // The folded label lets columns match placeholders ignoring case.
        t.chave = rotulo.toCaseFolded();
        t.rotulo = std::move(rotulo);
        FTrechos.push_back(std::move(t));
        i = q + 2;
    }
    if (FComplexo)
        return;

    // The template read once with each placeholder as one plain character of a value.
    QString leitura;
    QByteArray deValor;
    for (const TTrecho& t : FTrechos) {
        if (t.marcador) {
            // Each placeholder reads as one 'x' marked as value (mask 1), literal text with mask
            // 0, so LugaresValoresZpl sees where a value would land in the ZPL.
            leitura += u'x';
            deValor += '\1';
        } else {
            leitura += QStringView(FModelo).mid(t.inicio, t.tamanho);
            deValor.append(t.tamanho, '\0');
        }
    }
    const QList<TLugarValorZpl> lugares = LugaresValoresZpl(leitura, deValor);
    // Indexed like FTrechos; literal pieces keep a default place. QList::value gives a default
    // place if the reading yields fewer than the placeholders.
    FLugares.resize(FTrechos.size());
    qsizetype k = 0;
    for (size_t t = 0; t < FTrechos.size(); ++t) {
        if (!FTrechos[t].marcador)
            continue;
        FLugares[t] = lugares.value(k++);
        // A placeholder left as it is (its label is no column) is template text where the reading
        // took one plain character: the same reading only when it holds no prefix either.
        if (!ValorIntactoZpl(FLugares[t], QStringView(FModelo).mid(FTrechos[t].inicio, FTrechos[t].tamanho)))
            FSempreProtege = true;
    }
}

// Columns are applied in order, plain placeholder then UNICODE one, on the text as it stands, so a
// value inserted by an earlier column can complete a placeholder that a later column fills. The
// result always goes through ProtegeValoresZpl with the full mask.
QString TModeloZPL::SubstituiPassoAPasso(const QString& modelo, const QList<TCampoEtiqueta>& campos) {
    QString texto = modelo;
    // Every template character starts as literal (0).
    QByteArray deValor(texto.size(), '\0');
    for (const TCampoEtiqueta& c : campos) {
        const QString simples = QStringLiteral("<<") + c.rotulo + QStringLiteral(">>");
        // The gate needs the exact case, but once it passes SubstituiMarcador also replaces every
        // other case spelling of the same placeholder.
        if (texto.contains(simples, Qt::CaseSensitive))
            SubstituiMarcador(texto, deValor, simples, c.texto);
        const QString unicode = QStringLiteral("<<") + kUnicode + c.rotulo + QStringLiteral(">>");
        if (texto.contains(unicode, Qt::CaseSensitive))
            SubstituiMarcador(texto, deValor, unicode, DecodificaHex(c.texto.toLatin1()));
    }
    return ProtegeValoresZpl(texto, deValor);
}

QString TModeloZPL::Substitui(const QList<TCampoEtiqueta>& campos) const {
    if (FComplexo)
        return SubstituiPassoAPasso(FModelo, campos);

    auto temSinal = [](const QString& s) { return s.contains(QLatin1Char('<')) || s.contains(QLatin1Char('>')); };

    // Labels that could form or hide placeholders, or two columns one placeholder would match,
    // need the literal rules.
    QHash<QString, int> porChave;
    porChave.reserve(campos.size());
    for (int k = 0; k < campos.size(); ++k) {
        const QString& r = campos[k].rotulo;
        // A label with "<" or ">" or the UNICODE prefix could make or hide a placeholder, so the
        // fast path gives up.
        if (temSinal(r) || r.startsWith(kUnicode, Qt::CaseInsensitive))
            return SubstituiPassoAPasso(FModelo, campos);
        // Two labels equal after folding ("Nome" and "NOME") would both match one placeholder; the
        // literal rules settle which wins.
        if (porChave.contains(r.toCaseFolded()))
            return SubstituiPassoAPasso(FModelo, campos);
        porChave.insert(r.toCaseFolded(), k);
    }

    // Per column: is its placeholder present in exactly its case (plain, UNICODE)?
    std::vector<char> presenteSimples(size_t(campos.size()), 0), presenteUnicode(size_t(campos.size()), 0);
    std::vector<int> campoDoTrecho(FTrechos.size(), -1);
    for (size_t t = 0; t < FTrechos.size(); ++t) {
        const TTrecho& tr = FTrechos[t];
        if (!tr.marcador)
            continue;
        const auto it = porChave.constFind(tr.chave);
        if (it == porChave.constEnd())
            continue;
        campoDoTrecho[t] = it.value();
        if (tr.exato && tr.rotulo == campos[it.value()].rotulo)
            (tr.unicode ? presenteUnicode : presenteSimples)[size_t(it.value())] = 1;
    }

    // The values that go in; one holding "<" or ">" could build a placeholder with its
    // neighbours, which only the literal rules resolve.
    std::vector<QString> decodificado(size_t(campos.size()));
    // Only a reservation: the template's size plus each present value once.
    qsizetype tamanho = FModelo.size();
    for (int k = 0; k < campos.size(); ++k) {
        if (presenteSimples[size_t(k)]) {
            if (temSinal(campos[k].texto))
                return SubstituiPassoAPasso(FModelo, campos);
            tamanho += campos[k].texto.size();
        }
        if (presenteUnicode[size_t(k)]) {
            decodificado[size_t(k)] = DecodificaHex(campos[k].texto.toLatin1());
            if (temSinal(decodificado[size_t(k)]))
                return SubstituiPassoAPasso(FModelo, campos);
            tamanho += decodificado[size_t(k)].size();
        }
    }

    QString saida;
    saida.reserve(tamanho);
    // Where the values went, and whether any of them holds what a printer could misread.
    std::vector<std::pair<qsizetype, qsizetype>> valores;
    valores.reserve(FTrechos.size());
    // Protection is skipped only when the template needs none and every value is intact in its
    // place; otherwise the output is rebuilt with a mask.
    bool protege = FSempreProtege;
    auto valor = [&](size_t t, const QString& v) {
        protege = protege || !ValorIntactoZpl(FLugares[t], v);
        valores.emplace_back(saida.size(), v.size());
        saida += v;
    };
    for (size_t t = 0; t < FTrechos.size(); ++t) {
        const TTrecho& tr = FTrechos[t];
        const int k = campoDoTrecho[t];
        if (tr.marcador && k >= 0) {
            // A placeholder whose column is absent, or present only in the other form, is copied
            // as template text.
            if (!tr.unicode && presenteSimples[size_t(k)]) {
                valor(t, campos[k].texto);
                continue;
            }
            if (tr.unicode && presenteUnicode[size_t(k)]) {
                valor(t, decodificado[size_t(k)]);
                continue;
            }
        }
        saida += QStringView(FModelo).mid(tr.inicio, tr.tamanho);
    }
    if (!protege)
        return saida;
    // The mask is rebuilt from the recorded spans of every value written.
    QByteArray deValor(saida.size(), '\0');
    for (const auto& [inicio, tamanhoValor] : valores)
        std::fill_n(deValor.data() + inicio, tamanhoValor, '\1');
    return ProtegeValoresZpl(saida, deValor);
}

// ---- Printer output ----------------------------------------------------------------------------

bool EnviaTextoSpoolerVerificado(const QString& fragmento, const QString& texto) {
    // Selects the printer by name fragment and queues the UTF-8 bytes with an empty printer name;
    // a failure is logged and returned.
    SelecionaImpressoraPorFragmento(fragmento);
    const TResultadoSpooler r = EnviaRawCups(QString(), texto.toUtf8(), QStringLiteral("Spooler Document Name"));
    if (!r.ok())
        qCWarning(lcEtiquetas) << "spooler: documento não enviado:" << r.detalhe;
    return r.ok();
}

// Same as the checked send, the result dropped.
void EnviaTextoSpooler(const QString& fragmento, const QString& texto) {
    EnviaTextoSpoolerVerificado(fragmento, texto);
}

QByteArray BytesTextoImpressora(const QString& texto, const QString& porta) {
    // Blank text gives no bytes. A GENERIC port (trimmed, any case) gets the text as UTF-8; every
    // other port gets CR LF appended, so "^XA^XZ" for a TCP port goes out as "^XA^XZ\r\n".
    if (SoBrancos(texto))
        return {};
    if (porta.trimmed().toUpper() == QLatin1String("GENERIC"))
        return texto.toUtf8();
    return texto.toUtf8() + QByteArrayLiteral("\r\n");
}

void EnviaTextoImpressora(const QString& texto, const QString& nomePorta, bool consultaStatus) {
    // Blank labels are skipped with no error.
    if (SoBrancos(texto))
        return;
    const QString porta = nomePorta.trimmed();
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        // The spooler routine itself is silent; a label that never reached the queue must not
        // count as printed, so this route reports it.
        if (!EnviaTextoSpoolerVerificado(QStringLiteral("Generic"), texto))
            Falha(MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta));
        return;
    }
    EscreveBytesPorta(BytesTextoImpressora(texto, porta), porta, false, consultaStatus);
}

// ---- ImprimeEtiquetaZPL ------------------------------------------------------------------------

TImpressoraEstacao LeImpressoraEstacao() {
    // With no row for this station the defaults of TImpressoraEstacao are returned.
    TQuery q(kDataBase);
    q.PreparaNoServidor = true; // once per label, on a connection that prints label after label
    q.SQL << QStringLiteral("SELECT P.RESOLUCAO_IMPRESSORA_ZEBRA, P.CONSULTA_STATUS_IMPRESSORA")
          << QStringLiteral("  FROM ORVEL_PCP.PARAMETRO_BALANCA P")
          // The session's company read by the same statement: one round trip per label.
          << QStringLiteral(" WHERE P.CODIGO_EMPRESA = PKG_ORVEL.GET_EMPRESA()")
          << QStringLiteral("   AND UPPER(P.ESTACAO) = UPPER(:ESTACAO)");
    q.ParamByName(QStringLiteral("ESTACAO")).SetAsString(NomeEstacao());
    q.Open();
    TImpressoraEstacao r;
    if (!q.IsEmpty()) {
        r.resolucao = q.Fields(0).AsString();
        // Any non-zero setting turns the status query on.
        r.consultaStatus = q.Fields(1).AsInteger() != 0;
    }
    return r;
}

namespace {

// The layout's statement and templates with the station's printer settings, in one round trip per
// label; the settings are the defaults of LeImpressoraEstacao when the station has no row.
struct TLayoutZplLido {
    // false when no layout with that id and NOVO_LAYOUT = 1 exists.
    bool achou = false;
    QString sql, modelo203, modelo300, modelo600;
    TImpressoraEstacao estacao;
};

TLayoutZplLido LeLayoutZpl(double idLayout) {
    TQuery q(kDataBase);
    q.PreparaNoServidor = true;
    // The LATERAL join with LIMIT 1 keeps the layout row even when the station has no settings
    // row; ACHOU is then null, which keeps the defaults below.
    q.SQL << QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300DPI, L.LAYOUT_ETIQUETA_600DPI,")
          << QStringLiteral("       P.ACHOU, P.RESOLUCAO_IMPRESSORA_ZEBRA, P.CONSULTA_STATUS_IMPRESSORA")
          << QStringLiteral("  FROM ORVEL_VEN.LAYOUT_EXP L")
          << QStringLiteral("  LEFT JOIN LATERAL (SELECT 1 ACHOU, E.RESOLUCAO_IMPRESSORA_ZEBRA, E.CONSULTA_STATUS_IMPRESSORA")
          << QStringLiteral("                       FROM ORVEL_PCP.PARAMETRO_BALANCA E")
          << QStringLiteral("                      WHERE E.CODIGO_EMPRESA = PKG_ORVEL.GET_EMPRESA()")
          << QStringLiteral("                        AND UPPER(E.ESTACAO) = UPPER(:ESTACAO)")
          << QStringLiteral("                      LIMIT 1) P ON TRUE")
          << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP")
          << QStringLiteral("   AND L.NOVO_LAYOUT = 1");
    q.ParamByName(QStringLiteral("ESTACAO")).SetAsString(NomeEstacao());
    q.ParamByName(QStringLiteral("ID_LAYOUT_EXP")).SetAsFloat(idLayout);
    q.Open();
    TLayoutZplLido r;
    if (q.IsEmpty())
        return r;
    r.achou = true;
    r.sql = q.Fields(0).AsString();
    r.modelo203 = q.Fields(1).AsString();
    r.modelo300 = q.Fields(2).AsString();
    r.modelo600 = q.Fields(3).AsString();
    if (!q.Fields(4).IsNull()) {
        r.estacao.resolucao = q.Fields(5).AsString();
        r.estacao.consultaStatus = q.Fields(6).AsInteger() != 0;
    }
    return r;
}

// ProcessaEtiquetasZPL, also handing back the station's printer settings it read (before the
// first label), for a caller that sends the labels.
int ProcessaLayoutZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa, double idLayout,
                      const QString& resolucao, const std::function<void(const QString&)>& porEtiqueta,
                      TEtiquetasZPL* lido) {
    const QString id = IdTexto(idLayout);

    const TLayoutZplLido layout = LeLayoutZpl(idLayout);
    if (!layout.achou)
        Falha(QStringLiteral("Layout Etiqueta (") + id + QStringLiteral(") não localizado. Por favor verifique."));
    // A resolution from the caller overrides the station's.
    const QString codigo = resolucao.isEmpty() ? layout.estacao.resolucao : resolucao;
    const QString &sqlLayout = layout.sql, &modelo203 = layout.modelo203, &modelo300 = layout.modelo300,
                  &modelo600 = layout.modelo600;

    if (SoBrancos(sqlLayout))
        Falha(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + id +
              QStringLiteral(") está vazio. Por favor verifique."));
    auto verificaModelo = [&](const QString& modelo, const char* dpi) {
        if (SoBrancos(modelo))
            Falha(QStringLiteral("O campo Código ZPL ") + QLatin1String(dpi) + QStringLiteral(" do Layout Etiqueta (") +
                  id + QStringLiteral(") está vazio. Por favor verifique."));
    };
    QString modelo;
    // Codes "1", "2" and "3" pick the 203, 300 and 600 dpi templates; any other code leaves the
    // template empty and unchecked.
    if (codigo == QLatin1String("1")) {
        verificaModelo(modelo203, "203 dpi");
        modelo = modelo203;
    } else if (codigo == QLatin1String("2")) {
        verificaModelo(modelo300, "300 dpi");
        modelo = modelo300;
    } else if (codigo == QLatin1String("3")) {
        verificaModelo(modelo600, "600 dpi");
        modelo = modelo600;
    }

    // Filled before the statement runs, from the layout query's result.
    if (lido) {
        lido->estacao = layout.estacao;
        lido->resolucao = codigo;
        lido->modelo = modelo;
    }

    // A statement from the caller replaces the layout's; its bind names are read from whichever
    // statement runs.
    const QString comando = sqlFixa.isEmpty() ? sqlLayout : sqlFixa;
    TQuery q(kDataBase);
    q.PreparaNoServidor = true; // a layout's statement runs for every label printed with it
    q.SQL << comando;
    LigaParametrosEtiqueta(q, ConverteParametrosNomeados(comando).Parametros, parametros, idLayout);
    q.Open();

    // Parsed once per call and reused for every row; labels are set once, only the texts change
    // per row.
    const TModeloZPL zpl(modelo);
    const QStringList rotulos = q.FieldNames();
    QList<TCampoEtiqueta> campos(rotulos.size());
    for (int i = 0; i < rotulos.size(); ++i)
        campos[i].rotulo = rotulos[i];
    int etiquetas = 0;
    // One label per row; zero rows give zero labels and no error.
    for (q.First(); !q.Eof(); q.Next()) {
        for (int i = 0; i < rotulos.size(); ++i)
            campos[i].texto = q.Fields(i).AsString();
        porEtiqueta(zpl.Substitui(campos));
        ++etiquetas;
    }
    return etiquetas;
}

} // namespace

int ProcessaEtiquetasZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa, double idLayout,
                         const QString& resolucao, const std::function<void(const QString&)>& porEtiqueta) {
    // Streams each label to porEtiqueta as its row is read, without the station settings.
    return ProcessaLayoutZPL(parametros, sqlFixa, idLayout, resolucao, porEtiqueta, nullptr);
}

TEtiquetasZPL SubstituiEtiquetasZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa,
                                    double idLayout, const QString& resolucao) {
    TEtiquetasZPL r;
    // Every label is built before any is sent, so a failing row or template leaves nothing
    // printed.
    ProcessaLayoutZPL(parametros, sqlFixa, idLayout, resolucao,
                      [&r](const QString& etiqueta) { r.textos.append(etiqueta); }, &r);
    return r;
}

void EnviaEtiquetasZPL(const TEtiquetasZPL& etiquetas, const QString& porta, double idLayout,
                       const std::function<void(const QString&)>& enviada,
                       const std::function<void(const QString&, const QString&)>& falhou) {
    // Only a TCP printer has a status to ask.
    const bool consultaStatus = ClassificaPorta(porta) == TClassePorta::Tcp && etiquetas.estacao.consultaStatus;
    for (const QString& etiqueta : etiquetas.textos) {
        try {
            EnviaTextoImpressora(etiqueta, porta, consultaStatus);
        } catch (const Exception& e) {
            // The failing label and message are reported, then the exception goes on: later labels
            // are not sent, earlier ones were already sent and stamped.
            if (falhou)
                falhou(etiqueta, e.Message());
            throw;
        }
        // The printer took it: told before the stamp, which may fail on its own.
        if (enviada)
            enviada(etiqueta);
        // Stamped per label, after the printer took it.
        MarcaUsoLayout(kDataBase, idLayout);
    }
}

bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sqlFixa,
                        double idLayout, const QString& resolucao,
                        const std::function<void(const QString&)>& enviada) {
    // Always returns true; every failure arrives as an exception.
    EnviaEtiquetasZPL(SubstituiEtiquetasZPL(parametros, sqlFixa, idLayout, resolucao), porta, idLayout, enviada);
    return true;
}
