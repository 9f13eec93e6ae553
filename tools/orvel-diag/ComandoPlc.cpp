// orvel-diag plc: reads and writes PLC tags through libWTClient.so, loaded from this program's folder
// exactly as the engine loads it from the host's, so a technician checks the library, the server name
// and the tags the station will use. The operations run in the order given; the first failure ends
// the run.

#include "BibliotecaWTClient.h"
#include "Subcomandos.h"

#include <QCoreApplication>

namespace {

// One requested step, kept in command-line order: escreve is true for --escreve, and valor is
// filled only for writes.
struct Operacao {
    bool escreve;
    QString item, valor;
};

// The connection and its group, released on every path.
struct Sessao {
    // Declared before the connection is opened, so every return after it releases what was
    // acquired. The destructor does nothing while conexao is negative, which is how a failed
    // ConnectOPC is detected below. The group is removed only when its id is positive.
    const BibliotecaWTClient& b;
    int32_t conexao = WTCLIENT_NAO_CONECTADO, grupo = 0;
    ~Sessao() {
        if (conexao < 0)
            return;
        if (grupo > 0)
            b.RemoveOPCGroup(conexao, grupo);
        b.DisconnectOPC(conexao);
    }
};

// The library's description of a result code followed by the number itself, e.g. "... (código -3)"
// for a result of -3.
QString falha(int32_t codigo) {
    return QString::fromUtf8(DescricaoResultadoWTClient(codigo)) + QStringLiteral(" (código %1)").arg(codigo);
}

} // namespace

void ajudaPlc(QTextStream& saida) {
    saida << "orvel-diag plc --servidor HOST:PORTA[/UNIDADE] (--le ITEM | --escreve ITEM=VALOR) ...\n"
             "  Lê e escreve tags do CLP pela libWTClient.so da pasta deste programa, na ordem dada.\n"
             "  ITEM: número do registrador holding, opcionalmente seguido de [n] (soma n): 98, 0[5].\n"
             "  --le ITEM            escreve \"ITEM=VALOR\" na saída (valor decimal)\n"
             "  --escreve ITEM=VALOR escreve o valor inteiro no registrador\n";
}

int executaPlc(const QStringList& argumentos, Terminal& terminal) {
    QString servidor;
    QList<Operacao> operacoes;
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (i + 1 >= argumentos.size()) {
            terminal.erro << "orvel-diag plc: opção sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
        const QString valor = argumentos[++i];
        if (a == QLatin1String("--servidor")) {
            servidor = valor;
        } else if (a == QLatin1String("--le")) {
            // A read has no value. The item text is passed to the library unchanged.
            operacoes << Operacao{false, valor, {}};
        } else if (a == QLatin1String("--escreve")) {
            // The item ends at the first '='. igual <= 0 rejects both a missing '=' and an empty
            // item such as "=5". "98=1=2" gives item "98" and value "1=2".
            const qsizetype igual = valor.indexOf(QLatin1Char('='));
            if (igual <= 0) {
                terminal.erro << "orvel-diag plc: --escreve espera ITEM=VALOR: " << valor << '\n';
                return csUsoIncorreto;
            }
            operacoes << Operacao{true, valor.left(igual), valor.mid(igual + 1)};
        } else {
            terminal.erro << "orvel-diag plc: opção desconhecida: " << a << '\n';
            return csUsoIncorreto;
        }
    }
    if (servidor.isEmpty() || operacoes.isEmpty()) {
        terminal.erro << "orvel-diag plc: --servidor e ao menos um --le ou --escreve são obrigatórios "
                         "(veja orvel-diag plc --help)\n";
        return csUsoIncorreto;
    }

    BibliotecaWTClient biblioteca;
    std::string motivo;
    // Loads the library from this program's own directory. On failure Carrega fills motivo, which
    // is printed as the whole message.
    if (!biblioteca.Carrega(QCoreApplication::applicationDirPath().toStdString(), motivo)) {
        terminal.erro << QString::fromStdString(motivo) << '\n';
        return csFalha;
    }
    Sessao s{biblioteca};
    // The server text goes through a Latin-1 conversion. The connection result is kept in the
    // session before it is checked, so the destructor sees it.
    s.conexao = biblioteca.ConnectOPC("", servidor.toLatin1().constData(), -1);
    if (s.conexao < 0) {
        terminal.erro << "orvel-diag plc: não foi possível conectar a " << servidor << ": "
                      << falha(s.conexao) << '\n';
        return csFalha;
    }
    int32_t taxa = 0;
    float bandaMorta = 0;
    // One group holds every item in this run. Its result is not checked here, but the destructor
    // removes it only when positive.
    s.grupo = biblioteca.AddOPCGroup(s.conexao, "", &taxa, &bandaMorta);
    for (const Operacao& op : operacoes) {
        const int32_t item = biblioteca.AddOPCItem(s.conexao, s.grupo, op.item.toLatin1().constData());
        // A negative result from AddOPCItem becomes r, so it is reported below without attempting
        // the read or write.
        int32_t r = item;
        if (item > 0 && op.escreve) {
            TVarianteOPC v{};
            // The value is sent as text and cut to the size of v.texto. qstrncpy always ends the
            // copy with a terminator.
            qstrncpy(v.texto, op.valor.toLatin1().constData(), sizeof v.texto);
            r = biblioteca.WriteOPCItem(s.conexao, s.grupo, item, &v, 0);
        } else if (item > 0) {
            TVarianteOPC v{};
            TFileTimeOPC horario{};
            int32_t qualidade = 0;
            r = biblioteca.ReadOPCItem(s.conexao, s.grupo, item, &v, &horario, &qualidade);
            // Only a successful read prints "ITEM=VALOR", using the item text exactly as given on
            // the command line.
            if (r == WTCLIENT_OK)
                terminal.saida << op.item << '=' << v.texto << '\n';
        }
        // The first negative result ends the run. Standard output is flushed first, so the values
        // already read appear before the error.
        if (r < 0) {
            terminal.saida.flush();
            terminal.erro << "orvel-diag plc: " << (op.escreve ? "escrita de " : "leitura de ") << op.item
                          << ": " << falha(r) << '\n';
            return csFalha;
        }
    }
    terminal.saida.flush();
    return csSucesso;
}
