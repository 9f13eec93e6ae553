#include "VerificacaoEtiqueta.h"

#include "ComandosZpl.h"
#include "DecodificadorCodigos.h"
#include "Gs1Verificacao.h"
#include "InterpretadorZpl.h"
#include "RenderizadorZpl.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

const QString kMarcadorCaixa = QStringLiteral("<<NUMERO_CAIXA>>");

// Far more bar codes than a label carries (a handful): a broken or malicious text costs a bounded
// time. Beyond them, bar codes are refused unread.
constexpr int kMaximoCodigos = 100;
// libdmtx searches until it finds a symbol or its deadline passes: no search of one check goes on
// past this much from the check's start (a symbol that is there is found in a few milliseconds).
constexpr qint64 kPrazoTotalDataMatrixMs = 2000;

// ---- What the check keeps of each drawn label --------------------------------------------------

struct TCodigoNaEtiqueta {
    TCodigoBarrasElementoZpl info;
    QRect area; // the bars on the label (after ^POI)
    QString campo;
};

struct TCampoNaEtiqueta {
    QString campo;
    QRectF limites;
};

struct TEtiquetaVista {
    QImage imagem;
    int largura = 0;     // the width the fields must keep within
    int comprimento = 0; // the length; 0 = not given (only the width counts)
    bool larguraDada = false;
    QList<TCampoNaEtiqueta> campos;
    QList<TCodigoNaEtiqueta> codigos;
    QList<QPair<QString, QString>> naoDesenhados; // the field and why
    QStringList vazios;                           // bar code fields with no data
};

TEtiquetaVista Vista(const TDesenhoZpl& d, const QImage& imagem) {
    TEtiquetaVista v;
    v.imagem = imagem;
    v.larguraDada = d.largura > 0;
    v.largura = d.largura > 0 ? d.largura : imagem.width();
    v.comprimento = d.comprimento;
    v.naoDesenhados = d.codigosNaoDesenhados;
    v.vazios = d.codigosVazios;
    for (const TElementoZpl& e : d.elementos) {
        // A white shape prints nothing: beyond the label it leaves nothing out.
        if (!e.branco || e.reverso)
            v.campos << TCampoNaEtiqueta{e.campo, e.Limites()};
        if (!e.codigo)
            continue;
        QRectF area = e.posicao.mapRect(e.codigo->barras);
        if (d.invertida)
            area = QRectF(imagem.width() - area.right(), imagem.height() - area.bottom(), area.width(),
                          area.height());
        v.codigos << TCodigoNaEtiqueta{*e.codigo, area.toAlignedRect(), e.campo};
    }
    return v;
}

// ---- The template: where the box number goes ---------------------------------------------------

bool EhMarcadorCaixa(const QByteArray& t) {
    return QString::fromLatin1(t.trimmed()).compare(kMarcadorCaixa, Qt::CaseInsensitive) == 0;
}

// What the template tells the check.
struct TModeloAnalisado {
    int etiquetas = 0;
    QList<TCaixaNoModelo> caixa;     // where the box number goes
    QList<TCaixaNoModelo> faltaFnc1; // a field that needs an FNC1 and is followed by another without it
};

// A bar code field of the template: the whole data, or the GS1 field, that is exactly the box number
// placeholder; and the GS1 fields written without the FNC1 that must end them.
void AnalisaCampoModelo(const QByteArray& comando, const QList<QByteArray>& parametros,
                        const QByteArray& dados, const TCaixaNoModelo& onde, TModeloAnalisado& r) {
    auto lugar = [&](const QByteArray& ai) { return TCaixaNoModelo{onde.etiqueta, onde.ordem, ai}; };
    if (EhMarcadorCaixa(dados)) {
        r.caixa << lugar({});
        return;
    }
    const char modo = comando == "BC" ? ParametroLetraZpl(parametros, 5, 'N') : 0;
    if (modo == 'D' && dados.contains('(')) {
        // "(21)<<NUMERO_CAIXA>>(240)...": the identifier before the placeholder, the field ending at
        // the next identifier or at the end. The printer puts the FNC1s itself.
        const QRegularExpression ai(
            QStringLiteral("\\(\\s*(\\d{2,4})\\s*\\)\\s*<<NUMERO_CAIXA>>\\s*(?=\\(|$)"),
            QRegularExpression::CaseInsensitiveOption);
        auto it = ai.globalMatch(QString::fromLatin1(dados));
        while (it.hasNext())
            r.caixa << lugar(it.next().captured(1).toLatin1());
        return;
    }
    // Fields separated by FNC1 as written: ">8" in Code 128, the escape and "1" in Data Matrix.
    QByteArray separador;
    if (comando == "BC")
        separador = ">8";
    else if (comando == "BX")
        separador =
            QByteArray(1, parametros.value(6).trimmed().isEmpty() ? '~' : parametros[6].trimmed()[0]) + '1';
    else
        return;
    QList<QByteArray> trechos;
    qsizetype de = 0;
    for (qsizetype i = dados.indexOf(separador); i >= 0; i = dados.indexOf(separador, de)) {
        trechos << dados.mid(de, i - de);
        de = i + separador.size();
    }
    trechos << dados.mid(de);
    for (QByteArray& t : trechos) {
        if (comando == "BC")
            for (const char* codigo : {">9", ">:", ">;", ">5", ">6", ">7"})
                t.replace(codigo, "");
        t = t.trimmed();
    }
    // GS1 data starts with FNC1; mode D is GS1 whatever it starts with.
    const bool comecaComFnc1 = trechos.size() > 1 && trechos.first().isEmpty();
    if (!comecaComFnc1 && modo != 'D')
        return;
    for (qsizetype k = comecaComFnc1 ? 1 : 0; k < trechos.size(); ++k)
        for (const TCampoModeloGs1& c : CamposModeloGs1(trechos[k])) {
            if (c.marcador.compare(kMarcadorCaixa, Qt::CaseInsensitive) == 0)
                r.caixa << lugar(c.ai);
            if (c.faltaFnc1)
                r.faltaFnc1 << lugar(c.ai);
        }
}

TModeloAnalisado AnalisaModelo(const QByteArray& modelo) {
    TModeloAnalisado r;
    int ordem = 0;
    bool naEtiqueta = false;
    std::optional<TComandoZpl> simbolo;
    QByteArray dados;
    // Fields close as the interpreter closes them, and every bar code field counts, so the n-th here
    // is the n-th the drawing numbers.
    auto fecha = [&] {
        if (simbolo && naEtiqueta)
            AnalisaCampoModelo(simbolo->nome, simbolo->Parametros(), dados,
                               TCaixaNoModelo{r.etiquetas - 1, ordem++, {}}, r);
        simbolo.reset();
        dados.clear();
    };
    LeComandosZpl(modelo, [&](TComandoZpl& c) {
        if (c.prefixo != '^')
            return true;
        const QByteArray& n = c.nome;
        if (n == "XA") {
            fecha();
            ++r.etiquetas;
            ordem = 0;
            naEtiqueta = true;
        } else if (n == "XZ") {
            fecha();
            naEtiqueta = false;
        } else if (n == "FO" || n == "FT" || n == "FS") {
            fecha();
        } else if (n == "FD" || n == "FV") {
            dados = c.dados;
        } else if (n.size() == 2 && n[0] == 'B' && n != "BY") {
            simbolo = c;
        }
        return true;
    });
    fecha();
    return r;
}

// ---- Words of the result -----------------------------------------------------------------------

QString Data(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Kilograms with `casas` decimals and the decimal comma the plant reads.
QString Peso(double kg, int casas) {
    return QString::number(kg, 'f', casas).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Campo(const QByteArray& ai, const QByteArray& valor) {
    return QStringLiteral("(%1) %2").arg(QString::fromLatin1(ai), QString::fromLatin1(valor));
}

QString Legivel(const QByteArray& dados) {
    QString t = QString::fromLatin1(dados);
    t.replace(QLatin1Char('\x1d'), QLatin1String("<GS>"));
    return t;
}

class TVerificacao {
  public:
    TVerificacao(const TRegistroVerificado& registro, TModoVerificacao modo, TResultadoVerificacao& r)
        : FRegistro(registro), FModo(modo), FR(r) {
        FDataMatrix.start();
    }

    void Verifica(const QList<TEtiquetaVista>& etiquetas, const QByteArray& modelo);

  private:
    void Falha(const QString& verificacao, const QString& valor, const QString& detalhe);
    void Limites(const TEtiquetaVista& e);
    void Leitura(const TEtiquetaVista& e, QList<QList<TLeituraGs1>>& gs1);
    void Concordancia(const QList<TElementoGs1Lido>& elementos);
    // Each decoded bar code the template places in `lugares`, with its GS1 reading.
    void
    NoModelo(const QList<TCaixaNoModelo>& lugares,
             const std::function<void(const TCodigoLido&, const TLeituraGs1&, const TCaixaNoModelo&)>& f);
    void Fnc1DoModelo(const QList<TCaixaNoModelo>& lugares);
    void NumeroCaixa(const QList<TCaixaNoModelo>& lugares);

    const TRegistroVerificado& FRegistro;
    TModoVerificacao FModo;
    TResultadoVerificacao& FR;
    // Per label, its bar codes as the drawing made them and their GS1 readings (parallel to the
    // codes of FR, label after label).
    QList<const TEtiquetaVista*> FEtiquetas;
    int FCodigosLidos = 0;
    QElapsedTimer FDataMatrix; // since the check started: bounds libdmtx's searches
    QList<QList<TLeituraGs1>> FGs1;
    int FEtiquetasModelo = 0;
};

void TVerificacao::Falha(const QString& verificacao, const QString& valor, const QString& detalhe) {
    if (FR.aprovada) {
        FR.aprovada = false;
        FR.verificacao = verificacao;
        FR.valor = valor;
        FR.detalhe = detalhe;
        return;
    }
    TResultadoVerificacao outra;
    outra.aprovada = false;
    outra.verificacao = verificacao;
    outra.valor = valor;
    outra.detalhe = detalhe;
    FR.avisos << QStringLiteral("também: ") + outra.Texto();
}

void TVerificacao::Limites(const TEtiquetaVista& e) {
    // Half a dot of slack: shapes are placed on fractions of a dot, the printer on whole ones.
    constexpr double kFolga = 0.5;
    for (const TCampoNaEtiqueta& c : e.campos) {
        const QRectF& r = c.limites;
        if (r.isNull())
            continue;
        const QString largura = e.larguraDada ? QStringLiteral("^PW%1").arg(e.largura)
                                              : QStringLiteral("cabeça de %1 pontos").arg(e.largura);
        if (r.left() < -kFolga || r.top() < -kFolga)
            Falha(QStringLiteral("limites"), c.campo,
                  QStringLiteral("— começa fora da etiqueta, em (%1, %2)")
                      .arg(std::floor(r.left()))
                      .arg(std::floor(r.top())));
        else if (r.right() > e.largura + kFolga)
            Falha(QStringLiteral("limites"), c.campo,
                  QStringLiteral("— passa da largura da etiqueta (%1) até x = %2")
                      .arg(largura)
                      .arg(std::ceil(r.right())));
        else if (e.comprimento > 0 && r.bottom() > e.comprimento + kFolga)
            Falha(QStringLiteral("limites"), c.campo,
                  QStringLiteral("— passa do comprimento da etiqueta (^LL%1) até y = %2")
                      .arg(e.comprimento)
                      .arg(std::ceil(r.bottom())));
    }
}

void TVerificacao::Leitura(const TEtiquetaVista& e, QList<QList<TLeituraGs1>>& gs1) {
    for (const auto& [campo, motivo] : e.naoDesenhados)
        Falha(QStringLiteral("leitura"), campo,
              QStringLiteral("— código de barras não desenhado: ") + motivo);
    // A bar code with no data prints nothing. The one value a registered box may lack is its number
    // (one that could not be formed: the box is registered without it), so without a registered
    // number an empty bar code is what registration decided; otherwise the label lacks a bar code.
    for (const QString& campo : e.vazios) {
        if (FModo == TModoVerificacao::Completa && FRegistro.numeroCaixa.isEmpty())
            FR.avisos << campo + QStringLiteral(" — código de barras sem dados: a caixa não tem número");
        else
            Falha(QStringLiteral("leitura"), campo, QStringLiteral("— código de barras sem dados: nada impresso"));
    }
    QList<TLeituraGs1> leituras;
    for (const TCodigoNaEtiqueta& c : e.codigos) {
        const bool deitado = c.info.orientacao == 'R' || c.info.orientacao == 'B';
        if (++FCodigosLidos > kMaximoCodigos) {
            Falha(QStringLiteral("leitura"), c.campo,
                  QStringLiteral("— mais de %1 códigos de barras: não lido").arg(kMaximoCodigos));
            continue;
        }
        // What is left of the check's Data Matrix time, at most a symbol's own.
        const int prazo =
            int(std::clamp<qint64>(kPrazoTotalDataMatrixMs - FDataMatrix.elapsed(), 1, kPrazoDataMatrixMs));
        const TCodigoDecodificado d =
            DecodificaCodigo(e.imagem, c.area, c.info.modulo, c.info.comando, deitado, prazo);
        TCodigoLido lido;
        lido.simbologia = d.simbologia.isEmpty() ? QString::fromLatin1(c.info.comando) : d.simbologia;
        lido.dados = d.dados;
        lido.area = c.area;
        lido.campo = c.campo;
        lido.lido = d.lido;
        TLeituraGs1 leitura;
        if (!d.lido) {
            Falha(QStringLiteral("leitura"), c.campo, QStringLiteral("— não decodificado"));
        } else if (d.gs1) {
            leitura = LeElementosGs1(d.dados);
            lido.gs1 = leitura.Texto();
            if (leitura.falha && FModo == TModoVerificacao::Completa) {
                const TFalhaGs1& f = *leitura.falha;
                Falha(QStringLiteral("GS1"), f.ai.isEmpty() ? Legivel(f.valor) : Campo(f.ai, f.valor),
                      QStringLiteral("— ") + f.motivo);
            }
        } else if (FModo == TModoVerificacao::Completa && c.info.comando == "BC" &&
                   (c.info.modo == 'D' || c.info.modo == 'U')) {
            Falha(QStringLiteral("GS1"), c.campo, QStringLiteral("— lido sem o FNC1 inicial do GS1-128"));
        }
        leituras << leitura;
        FR.codigos << lido;
    }
    gs1 << leituras;
}

void TVerificacao::Concordancia(const QList<TElementoGs1Lido>& elementos) {
    const TRegistroVerificado& g = FRegistro;
    std::optional<QDate> producaoLida;
    for (const TElementoGs1Lido& e : elementos)
        if (e.ai == "11" && !producaoLida)
            producaoLida = DataGs1(e.valor);
    for (const TElementoGs1Lido& e : elementos) {
        const QString valor = Campo(e.ai, e.valor);
        if (e.ai.size() == 4 && e.ai.startsWith("310") && g.pesoLiquido) {
            const int casas = e.ai[3] - '0';
            const double escala = std::pow(10.0, casas);
            if (e.valor.toLongLong() != std::llround(*g.pesoLiquido * escala))
                Falha(QStringLiteral("peso"), valor,
                      QStringLiteral("≠ %1 kg registrados").arg(Peso(*g.pesoLiquido, casas)));
        } else if (e.ai == "11" || e.ai == "13") {
            // Either date registration knows: a layout may print the production or the packing date.
            QStringList registradas;
            bool igual = false;
            const QDate lida = DataGs1(e.valor);
            if (g.dataProducao) {
                registradas << QStringLiteral("produção %1").arg(Data(*g.dataProducao));
                igual = igual || lida == *g.dataProducao;
            }
            if (g.dataEmbalagem) {
                registradas << QStringLiteral("embalagem %1").arg(Data(*g.dataEmbalagem));
                igual = igual || lida == *g.dataEmbalagem;
            }
            if (!registradas.isEmpty() && !igual)
                Falha(e.ai == "11" ? QStringLiteral("data de produção") : QStringLiteral("data de embalagem"),
                      valor, QStringLiteral("≠ %1 registrada").arg(registradas.join(QStringLiteral(", "))));
        } else if (e.ai == "15" || e.ai == "17") {
            const QDate lida = DataGs1(e.valor);
            if (!lida.isValid())
                continue; // refused as GS1 already
            const std::optional<QDate> producao = g.dataProducao ? g.dataProducao : producaoLida;
            if (g.dataValidade && lida != *g.dataValidade)
                Falha(QStringLiteral("validade"), valor,
                      QStringLiteral("≠ %1 registrada").arg(Data(*g.dataValidade)));
            else if (producao && producao->isValid() && lida <= *producao)
                Falha(QStringLiteral("validade"), valor,
                      QStringLiteral("— não é posterior à produção em %1").arg(Data(*producao)));
        }
    }
}

void TVerificacao::NoModelo(
    const QList<TCaixaNoModelo>& lugares,
    const std::function<void(const TCodigoLido&, const TLeituraGs1&, const TCaixaNoModelo&)>& f) {
    qsizetype base = 0; // the label's first code in FR.codigos
    for (qsizetype k = 0; k < FEtiquetas.size(); ++k) {
        const TEtiquetaVista& e = *FEtiquetas[k];
        // One template makes every label of the text; a text of several templates pairs them in order.
        const int noModelo = FEtiquetasModelo == 1 ? 0 : int(k);
        for (const TCaixaNoModelo& l : lugares)
            for (qsizetype i = 0; i < e.codigos.size(); ++i)
                if (l.etiqueta == noModelo && e.codigos[i].info.ordem == l.ordem && FR.codigos[base + i].lido)
                    f(FR.codigos[base + i], FGs1[k][i], l);
        base += e.codigos.size();
    }
}

void TVerificacao::Fnc1DoModelo(const QList<TCaixaNoModelo>& lugares) {
    // The printed symbol cannot show it when the joined field still keeps its rules ((10) "L42" and
    // (3103) read as one batch "L423103020600"); the template can.
    NoModelo(lugares, [&](const TCodigoLido& c, const TLeituraGs1& gs1, const TCaixaNoModelo& l) {
        const std::optional<QByteArray> valor = gs1.Valor(l.ai);
        Falha(QStringLiteral("GS1"), valor ? Campo(l.ai, *valor) : c.campo,
              QStringLiteral("— falta o FNC1 depois do (%1): o modelo põe outro campo logo após o valor")
                  .arg(QString::fromLatin1(l.ai)));
    });
}

void TVerificacao::NumeroCaixa(const QList<TCaixaNoModelo>& lugares) {
    if (FRegistro.numeroCaixa.isEmpty())
        return;
    const QString esperado = QStringLiteral("≠ %1 registrado").arg(FRegistro.numeroCaixa);
    NoModelo(lugares, [&](const TCodigoLido& c, const TLeituraGs1& gs1, const TCaixaNoModelo& l) {
        if (l.ai.isEmpty()) {
            if (QString::fromLatin1(c.dados) != FRegistro.numeroCaixa)
                Falha(QStringLiteral("número da caixa"), Legivel(c.dados), esperado);
            return;
        }
        const std::optional<QByteArray> valor = gs1.Valor(l.ai);
        if (valor && QString::fromLatin1(*valor) != FRegistro.numeroCaixa)
            Falha(QStringLiteral("número da caixa"), Campo(l.ai, *valor), esperado);
    });
}

void TVerificacao::Verifica(const QList<TEtiquetaVista>& etiquetas, const QByteArray& modelo) {
    if (etiquetas.isEmpty()) {
        Falha(QStringLiteral("desenho"), QStringLiteral("nenhuma etiqueta desenhada"), {});
        return;
    }
    for (const TEtiquetaVista& e : etiquetas)
        Limites(e);
    for (const TEtiquetaVista& e : etiquetas) {
        FEtiquetas << &e;
        Leitura(e, FGs1);
    }
    if (FModo != TModoVerificacao::Completa)
        return;
    const TModeloAnalisado m = modelo.isEmpty() ? TModeloAnalisado() : AnalisaModelo(modelo);
    FEtiquetasModelo = m.etiquetas;
    Fnc1DoModelo(m.faltaFnc1);
    // The same field in two bar codes (or two labels) is compared once.
    QList<TElementoGs1Lido> elementos;
    for (const QList<TLeituraGs1>& porEtiqueta : FGs1)
        for (const TLeituraGs1& l : porEtiqueta)
            for (const TElementoGs1Lido& e : l.elementos)
                if (std::none_of(elementos.begin(), elementos.end(), [&](const TElementoGs1Lido& x) {
                        return x.ai == e.ai && x.valor == e.valor;
                    }))
                    elementos << e;
    Concordancia(elementos);
    NumeroCaixa(m.caixa);
}

} // namespace

QString TResultadoVerificacao::Texto() const {
    if (aprovada)
        return QStringLiteral("Etiqueta aprovada na verificação");
    QString t = QStringLiteral("Etiqueta reprovada na verificação (%1): %2").arg(verificacao, valor);
    if (!detalhe.isEmpty())
        t += QLatin1Char(' ') + detalhe;
    return t;
}

QList<TCaixaNoModelo> CaixaNoModelo(const QByteArray& modelo) {
    return AnalisaModelo(modelo).caixa;
}

TResultadoVerificacao VerificaEtiqueta(const QByteArray& zpl, int pontosPorMm,
                                       const TRegistroVerificado& registro, TModoVerificacao modo,
                                       const QByteArray& modelo) {
    TResultadoVerificacao r;
    QList<TEtiquetaVista> etiquetas;
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    opcoes.inspeciona = [&](const TDesenhoZpl& d, const QImage& imagem) { etiquetas << Vista(d, imagem); };
    r.avisos = TRenderizadorZpl(opcoes).Renderiza(zpl).avisos;
    TVerificacao(registro, modo, r).Verifica(etiquetas, modelo);
    return r;
}
