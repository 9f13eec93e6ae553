// orvel-diag zpl: renders a ZPL layout of the database with the parameters given on the command
// line, so a technician can try a layout before a line uses it. Each label goes to standard output
// (followed by a line break) or, with --porta, to a printer port exactly as the station sends it;
// with --png it is drawn as the printer would print it, instead of or as well as being sent.
// --arquivo draws a ZPL text as it stands, without a database. A failure prints the routine's own
// message and exits non-zero.

#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "RenderizadorZpl.h"
#include "Subcomandos.h"
#include "U_EtiquetaZPL.h"

#include <libpq-fe.h>

#include <QFile>

#include <iterator>
#include <memory>
#include <string>

namespace {

struct FechaPg {
    void operator()(PGconn* c) const { PQfinish(c); }
};

// Draws the labels of `zpl` into PNG files and lists them (png=) with the warnings (aviso=); false
// when nothing could be saved.
bool Desenha(const QByteArray& zpl, int pontosPorMm, const QString& png, Terminal& terminal) {
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    const TEtiquetasDesenhadas d = TRenderizadorZpl(opcoes).Renderiza(zpl);
    for (const QString& aviso : d.avisos)
        terminal.saida << "aviso=" << aviso << '\n';
    QString erro;
    const QStringList arquivos = TRenderizadorZpl::SalvaPng(d.etiquetas, png, erro);
    for (const QString& arquivo : arquivos)
        terminal.saida << "png=" << arquivo << '\n';
    terminal.saida.flush();
    if (arquivos.isEmpty())
        terminal.erro << "orvel-diag zpl: " << erro << '\n';
    return !arquivos.isEmpty();
}

int DesenhaArquivo(const QString& arquivo, const QString& resolucao, const QString& png, Terminal& terminal) {
    QByteArray zpl;
    if (arquivo == QLatin1String("-")) {
        const std::string lido{std::istreambuf_iterator<char>(terminal.entrada), std::istreambuf_iterator<char>()};
        zpl = QByteArray::fromStdString(lido);
    } else {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            terminal.erro << "orvel-diag zpl: " << arquivo << ": " << f.errorString() << '\n';
            return csFalha;
        }
        zpl = f.readAll();
    }
    return Desenha(zpl, TRenderizadorZpl::PontosPorMm(resolucao), png, terminal) ? csSucesso : csFalha;
}

} // namespace

void ajudaZpl(QTextStream& saida) {
    saida << "orvel-diag zpl --db CONNINFO --layout ID [--resolucao N] [--empresa N] [--param NOME=VALOR ...]\n"
             "                [--porta PORTA] [--png ARQUIVO.png]\n"
             "orvel-diag zpl --arquivo ARQUIVO.zpl --png ARQUIVO.png [--resolucao N]\n"
             "  Gera as etiquetas de um layout ZPL (uma por linha do comando SQL do layout).\n"
             "  --resolucao 1|2|3   modelo de 203, 300 ou 600 dpi (vazio: o da estação)\n"
             "  --empresa N         empresa da sessão (para a resolução da estação)\n"
             "  --param NOME=VALOR  parâmetro da etiqueta; o tipo vem da tabela de parâmetros:\n";
    for (const auto& d : TabelaParametrosEtiqueta())
        saida << "                      " << QString::fromLatin1(d.nome).leftJustified(28) << int(d.tipo) << '\n';
    saida << "                      (1 texto, 3 inteiro, 6 número com vírgula, 11 data dd/mm/aaaa [hh:nn])\n"
             "  --porta PORTA       envia à impressora (GENERIC, TSPRN, LPTn, PRN, COMn, host:porta,\n"
             "                      \\\\host\\fila ou um caminho com \"/\")\n"
             "  --png ARQUIVO       desenha as etiquetas como a impressora as imprime, em vez de as\n"
             "                      mostrar (com --porta: além de as enviar); várias etiquetas vão\n"
             "                      para nome-1.png, nome-2.png, ...; lista png=ARQUIVO e aviso=TEXTO\n"
             "                      para cada comando que não foi desenhado\n"
             "  --arquivo ARQUIVO   desenha um texto ZPL como está (- = entrada padrão), sem banco;\n"
             "                      --resolucao escolhe 8, 12 ou 24 pontos por mm (padrão 1: 203 dpi)\n";
}

int executaZpl(const QStringList& argumentos, Terminal& terminal) {
    QString conninfo, resolucao, porta, empresa, png, arquivo;
    double idLayout = 0;
    bool temLayout = false;
    TParametrosEtiquetaList parametros;
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        const bool temValor = i + 1 < argumentos.size();
        const QString valor = temValor ? argumentos[i + 1] : QString();
        if (!temValor) {
            terminal.erro << "orvel-diag zpl: opção sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
        ++i;
        if (a == QLatin1String("--db")) {
            conninfo = valor;
        } else if (a == QLatin1String("--layout")) {
            temLayout = TryStrToFloat(valor, idLayout);
        } else if (a == QLatin1String("--resolucao")) {
            resolucao = valor;
        } else if (a == QLatin1String("--empresa")) {
            empresa = valor;
        } else if (a == QLatin1String("--porta")) {
            porta = valor;
        } else if (a == QLatin1String("--png")) {
            png = valor;
        } else if (a == QLatin1String("--arquivo")) {
            arquivo = valor;
        } else if (a == QLatin1String("--param")) {
            const qsizetype igual = valor.indexOf(QLatin1Char('='));
            if (igual <= 0) {
                terminal.erro << "orvel-diag zpl: parâmetro sem NOME=VALOR: " << valor << '\n';
                return csUsoIncorreto;
            }
            const QString nome = valor.left(igual);
            parametros.Add(nome, valor.mid(igual + 1), TipoParametroEtiqueta(nome));
        } else {
            terminal.erro << "orvel-diag zpl: opção desconhecida: " << a << '\n';
            return csUsoIncorreto;
        }
    }
    if (!resolucao.isEmpty() && !png.isEmpty() && TRenderizadorZpl::PontosPorMm(resolucao) == 0) {
        terminal.erro << "orvel-diag zpl: --resolucao deve ser 1, 2 ou 3 para desenhar\n";
        return csUsoIncorreto;
    }
    if (!arquivo.isEmpty()) {
        if (png.isEmpty() || temLayout || !porta.isEmpty()) {
            terminal.erro << "orvel-diag zpl: --arquivo pede --png e não aceita --layout nem --porta\n";
            return csUsoIncorreto;
        }
        return DesenhaArquivo(arquivo, resolucao.isEmpty() ? QStringLiteral("1") : resolucao, png, terminal);
    }
    if (conninfo.isEmpty() || !temLayout) {
        terminal.erro << "orvel-diag zpl: --db e --layout são obrigatórios (veja orvel-diag zpl --help)\n";
        return csUsoIncorreto;
    }

    // AbreConexaoPg throws when the server refuses the connection: reported, not a crash.
    std::unique_ptr<PGconn, FechaPg> conexao;
    try {
        conexao.reset(AbreConexaoPg(conninfo));
    } catch (const Exception& e) {
        terminal.erro << "orvel-diag zpl: " << e.Message() << '\n';
        return csFalha;
    }
    TDatabase banco(QStringLiteral("Data_Base"));
    banco.SetHandle(conexao.get());
    Databases::Registra(&banco);
    int codigo = csSucesso;
    try {
        if (!empresa.isEmpty()) {
            const QByteArray sql = "select pkg_orvel.set_empresa(" + QByteArray::number(StrToInt(empresa)) + ")";
            PQclear(PQexec(conexao.get(), sql.constData()));
        }
        // Drawing needs the resolution the labels are made for: the station's when none is given.
        const QString usada = resolucao.isEmpty() && !png.isEmpty() ? LeImpressoraEstacao().resolucao : resolucao;
        QByteArray desenhar; // the labels as the printer receives them
        auto guarda = [&](const QString& etiqueta) { desenhar += etiqueta.toUtf8() + "\r\n"; };
        if (!porta.isEmpty())
            ImprimeEtiquetaZPL(parametros, porta, QString(), idLayout, usada, guarda);
        else if (!png.isEmpty())
            ProcessaEtiquetasZPL(parametros, QString(), idLayout, usada, guarda);
        else
            ProcessaEtiquetasZPL(parametros, QString(), idLayout, usada,
                                 [&](const QString& etiqueta) { terminal.saida << etiqueta << '\n'; });
        if (!png.isEmpty()) {
            const int pontosPorMm = TRenderizadorZpl::PontosPorMm(usada);
            if (pontosPorMm == 0) {
                terminal.erro << "orvel-diag zpl: a resolução da estação (" << usada
                              << ") não é 1, 2 nem 3: nada a desenhar\n";
                codigo = csFalha;
            } else if (!Desenha(desenhar, pontosPorMm, png, terminal)) {
                codigo = csFalha;
            }
        }
    } catch (const Exception& e) {
        terminal.erro << e.Message() << '\n';
        codigo = csFalha;
    }
    terminal.saida.flush();
    Databases::Remove(&banco);
    banco.SetHandle(nullptr);
    return codigo;
}
