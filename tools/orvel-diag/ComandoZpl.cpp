// orvel-diag zpl: renders a ZPL layout of the database with the parameters given on the command
// line, so a technician can try a layout before a line uses it. Each label goes to standard output
// (followed by a line break) or, with --porta, to a printer port exactly as the station sends it.
// A failure prints the routine's own message and exits non-zero.

#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Subcomandos.h"
#include "U_EtiquetaZPL.h"

#include <libpq-fe.h>

#include <memory>

namespace {

struct FechaPg {
    void operator()(PGconn* c) const { PQfinish(c); }
};

} // namespace

void ajudaZpl(QTextStream& saida) {
    saida << "orvel-diag zpl --db CONNINFO --layout ID [--resolucao N] [--empresa N] [--param NOME=VALOR ...]\n"
             "                [--porta PORTA]\n"
             "  Gera as etiquetas de um layout ZPL (uma por linha do comando SQL do layout).\n"
             "  --resolucao 1|2|3   modelo de 203, 300 ou 600 dpi (vazio: o da estação)\n"
             "  --empresa N         empresa da sessão (para a resolução da estação)\n"
             "  --param NOME=VALOR  parâmetro da etiqueta; o tipo vem da tabela de parâmetros:\n";
    for (const auto& d : TabelaParametrosEtiqueta())
        saida << "                      " << QString::fromLatin1(d.nome).leftJustified(28) << int(d.tipo) << '\n';
    saida << "                      (1 texto, 3 inteiro, 6 número com vírgula, 11 data dd/mm/aaaa [hh:nn])\n"
             "  --porta PORTA       envia à impressora (GENERIC, TSPRN, LPTn, PRN, COMn, host:porta,\n"
             "                      \\\\host\\fila ou um caminho com \"/\")\n";
}

int executaZpl(const QStringList& argumentos, Terminal& terminal) {
    QString conninfo, resolucao, porta, empresa;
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
        if (porta.isEmpty())
            ProcessaEtiquetasZPL(parametros, QString(), idLayout, resolucao,
                                 [&](const QString& etiqueta) { terminal.saida << etiqueta << '\n'; });
        else
            ImprimeEtiquetaZPL(parametros, porta, QString(), idLayout, resolucao);
    } catch (const Exception& e) {
        terminal.erro << e.Message() << '\n';
        codigo = csFalha;
    }
    terminal.saida.flush();
    Databases::Remove(&banco);
    banco.SetHandle(nullptr);
    return codigo;
}
