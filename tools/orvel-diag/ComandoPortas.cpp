// orvel-diag portas: probes COM1..COM20 and the ports a station row configures, and tells for each
// one whether it exists, whether another program holds it and what it sends within a probe window
// (the station's own probe: TestaPortaSerial).
//
// One line per port: NAME  DEVICE  STATE  [what arrived, control characters as \xHH].

#include "ComPort.h"
#include "Database.h"
#include "Rotinas.h"
#include "Subcomandos.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>

#include <memory>
#include <optional>

#include <libpq-fe.h>

namespace {

QString visivel(const QString& texto) {
    QString r;
    // Each character below 0x20, DEL, or above 0x7e becomes \xHH in lowercase hex, so '\r' prints
    // as \x0d and 'é' as \xe9; printable ASCII passes unchanged.
    for (const QChar c : texto) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0x7e)
            r += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}

// The ports a station row names, by role, read through the station's own loader.
bool portasDaEstacao(const QString& conninfo, const QString& estacao, int empresa, QMap<QString, QStringList>& portas,
                     QTextStream& erro) {
    // One owner for the handle; the registry entry below only borrows it and goes first.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conexao(nullptr, &PQfinish);
    try {
        conexao.reset(AbreConexaoPg(conninfo));
    } catch (const std::exception& e) {
        erro << "orvel-diag portas: banco: " << e.what() << '\n';
        // A false return makes executaPortas stop with csFalha before any port is probed.
        return false;
    }
    try {
        TDatabase banco(QStringLiteral("Data_Base"));
        banco.SetHandle(conexao.get());
        Databases::Registra(&banco);
        // The guard's destructor runs on every exit, including exceptions, and it is destroyed
        // before conexao, so the registry entry is removed and the handle detached before PQfinish
        // closes the connection.
        struct Remove {
            TDatabase* db;
            ~Remove() {
                Databases::Remove(db);
                db->SetHandle(nullptr);
            }
        } remove{&banco};
        const auto p = CarregaParametrizacaoPeriferico(empresa, estacao, 0);
        if (!p.Parametrizado) {
            erro << "orvel-diag portas: estação " << estacao << " da empresa " << empresa << " não parametrizada\n";
            // An unparametrized station still counts as success: the map stays empty and only
            // COM1..COM20 are probed.
            return true;
        }
        const std::pair<QString, const char*> papeis[] = {{p.PortaComunicacao, "balança"},
                                                          {p.PortaComunicacaoLeitor, "leitor"},
                                                          {p.PortaComunicacaoLeitor2, "leitor 2"},
                                                          {p.PortaComunicacaoLeitorPH, "pH"},
                                                          {p.EquipClasPortaComunicacao, "classificação"}};
        // Ports are keyed trimmed and uppercased, so one port named in several roles gathers them
        // all: "com3 " as scale and reader gives COM3 → [balança, leitor].
        for (const auto& [porta, papel] : papeis)
            if (!porta.trimmed().isEmpty())
                portas[porta.trimmed().toUpper()] << QString::fromUtf8(papel);
    } catch (const std::exception& e) {
        erro << "orvel-diag portas: " << e.what() << '\n';
        return false;
    }
    return true;
}

} // namespace

void ajudaPortas(QTextStream& saida) {
    saida << "orvel-diag portas [--db CONNINFO --estacao NOME --empresa N] [--todas]\n"
             "  Sonda COM1..COM20 (e as portas da estação, com --db) como a estação sonda a balança:\n"
             "  abre a porta com exclusividade e lê o que chegar em cerca de 124 ms.\n"
             "  Mostra uma linha por porta existente (todas com --todas): nome, dispositivo, estado\n"
             "  (livre, ocupada, inexistente) e o que o equipamento enviou.\n"
             "  COMn é $ORVEL_PORTAS/COMn quando essa pasta existe, senão /dev/ttyS(n-1).\n";
}

int executaPortas(const QStringList& argumentos, Terminal& terminal) {
    // The report is the output; statement and port traces would drown it.
    QLoggingCategory::setFilterRules(QStringLiteral("orvel.*.debug=false"));
    QString conninfo, estacao;
    int empresa = 1;
    bool todas = false;
    // Options may come in any order; a repeated option keeps its last value.
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        // Consumes the next argument by advancing i; when the option is last it yields nullopt,
        // and the chain falls through to the "unknown or without value" error.
        const auto valor = [&]() -> std::optional<QString> {
            if (i + 1 >= argumentos.size())
                return std::nullopt;
            return argumentos[++i];
        };
        std::optional<QString> v;
        if (a == QLatin1String("--todas")) {
            todas = true;
        } else if (a == QLatin1String("--db") && (v = valor())) {
            conninfo = *v;
        } else if (a == QLatin1String("--estacao") && (v = valor())) {
            estacao = *v;
        } else if (a == QLatin1String("--empresa") && (v = valor())) {
            bool ok = false;
            empresa = v->toInt(&ok);
            if (!ok) {
                terminal.erro << "orvel-diag portas: --empresa espera um número\n";
                return csUsoIncorreto;
            }
        } else {
            terminal.erro << "orvel-diag portas: opção desconhecida ou sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
    }
    // --estacao or --empresa without --db is accepted and ignored.
    if (!conninfo.isEmpty() && estacao.isEmpty()) {
        terminal.erro << "orvel-diag portas: --db pede --estacao\n";
        return csUsoIncorreto;
    }

    QMap<QString, QStringList> configuradas;
    if (!conninfo.isEmpty() && !portasDaEstacao(conninfo, estacao.toUpper(), empresa, configuradas, terminal.erro))
        return csFalha;

    QStringList nomes;
    for (int n = 1; n <= 20; ++n)
        nomes << QStringLiteral("COM%1").arg(n);
    // Configured ports outside COM1..COM20 are added after them, in the map's sorted key order.
    for (const QString& c : configuradas.keys())
        if (!nomes.contains(c, Qt::CaseInsensitive))
            nomes << c;

    // One port object serves every probe; it is closed after each one.
    TComPort porta;
    for (const QString& nome : nomes) {
        const QString caminho = TComPort::CaminhoDispositivo(nome);
        // Lookup uses the uppercase name, matching how portasDaEstacao stores its keys.
        const QStringList papeis = configuradas.value(nome.toUpper());
        const QString nota = papeis.isEmpty() ? QString() : QStringLiteral("  (") + papeis.join(QStringLiteral(", ")) + QLatin1Char(')');
        // A missing device is listed only with --todas or when the station configures it; any
        // existing port is always listed.
        if (!QFileInfo::exists(caminho)) {
            if (todas || !papeis.isEmpty())
                terminal.saida << nome.leftJustified(8) << caminho.leftJustified(30) << " inexistente" << nota << '\n';
            continue;
        }
        // The device node exists but PortaSerialExiste reports false, and the port is listed as
        // held by another program.
        if (!PortaSerialExiste(nome)) {
            terminal.saida << nome.leftJustified(8) << caminho.leftJustified(30) << " ocupada" << nota << '\n';
            continue;
        }
        QString retorno;
        TestaPortaSerial(&porta, nome, retorno);
        porta.Close();
        // An empty reply within the probe window is reported as "calada"; otherwise the bytes are
        // shown through visivel.
        terminal.saida << nome.leftJustified(8) << caminho.leftJustified(30) << " livre"
                       << (retorno.isEmpty() ? QStringLiteral(", calada") : QStringLiteral(", enviou \"") + visivel(retorno) + QLatin1Char('"'))
                       << nota << '\n';
    }
    // Flushed before returning so the report is complete even if the caller exits right away.
    terminal.saida.flush();
    return csSucesso;
}
