// One running station of the "Torfresma" line (line 2 of the demo plant), box after box: the
// software cost of a box from the controller's reading to the controller's answer. The station is
// the real engine (TThreadLeitura) behind a minimal station window: it listens on the line's port,
// validates the reading, places the box in its lot, registers it, renders its label and sends it to
// a printer simulator, then answers "200: Transação OK". A simulated line controller, on a thread
// of its own, sends the next reading as soon as the answer is complete, so boxes follow each other
// with no pause: what is measured is the station's own time, not the conveyor's.
//
// Product 1002 on line 2 goes to the day's order 102 (item 1021, an export destination that
// separates lots of 250 kg): every box runs the whole road, a new lot about every tenth box.
// Samples are switched off (every box is accepted) and the item never concludes. A refused box
// aborts the run with its answer: a time measured over refusals would mean nothing.
//
// Reported: per box median and 99th percentile (ms, from the reading written to the complete
// answer read), boxes per second over the measured run, statements per box (every statement of
// the module, from any thread: engine worker and label job), where a box's time goes (the phases
// below), what the label job's own connection costs on its own, the resident set size after the
// first 100 measured boxes and after the last one, and the labels the printer received. Goals:
// p99 under 15 ms, at least 100 boxes per second, and no growth of the resident set after the
// first hundred boxes (beyond 1 MiB of allocator noise).
//
// Phases of a box, from the statement trace (each statement is seen just before it runs, with its
// thread: the engine's worker, or the label job's thread):
//   reading    reading written -> the worker's first statement (socket, mailbox, wake-up)
//   road       worker's first statement -> its last one (validation, lot, registration, layout)
//   label job  worker's last statement -> the job's first one: that statement's own run, the label
//              record, the job's new database connection, its thread and its screen hand-overs
//   label      the job's first statement -> its last one (layout, ZPL data, printer)
//   answer     the job's last statement -> the answer read (that statement, the job's end and its
//              connection closed, the worker woken, the answer queued to the socket's thread)
//
// Needs the project's private PostgreSQL cluster and a schema template:
//   scripts/pg start                       # scripts/pg status tells whether it already runs
//   psql "$(scripts/pg conninfo postgres)" -c "create database orvel_template"
//   scripts/db-create "$(scripts/pg conninfo orvel_template)"
//   export ORVEL_TEST_PG="$(scripts/pg conninfo postgres)"
//   export ORVEL_TEST_TEMPLATE=orvel_template     # the default
//   bin/orvel_bench_estacao
// Each box's label is checked before the box is committed (drawn, its bar codes read back and
// compared with the registration), as a station does by default; ORVEL_BENCH_VERIFICA=0 runs the
// station with the check turned off, for its cost per box (goal with the check: p99 under 25 ms;
// bin/orvel_bench_verificacao_etiqueta measures the check alone per label).
// ORVEL_BENCH_CAIXAS=N measures N boxes instead of 10,000 (fewer only). ORVEL_BENCH_TRACE=1 also
// prints on stderr the statements of the last box and the time per box each statement took (the
// time until the next statement of the same thread, or the end of its phase), over the whole run
// and over its first and last 100 boxes, so a statement whose cost grows with the day shows.
// The station process's CPU per box and the machine's load average are printed too: on a machine
// whose cores are busy with other work, every wait for a core counts in the times.
#include "Database.h"
#include "Estacao.h"
#include "MensagensLinha.h"
#include "ParametrosNomeados.h"
#include "PlantaBench.h"
#include "Query.h"
#include "ServicoMensagens.h"
#include "SqlEstacao.h"
#include "ThreadLeitura.h"
#include "U_GeraEtiquetaProducao.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kCaixas = 10000;          // measured boxes
constexpr int kAquecimento = 10;        // untimed boxes first: every prepared statement prepared once
constexpr int kPreEtiquetas = 10100;    // the run's own pre-labels, 600001 on
constexpr int kBasePreEtiqueta = 600000;
constexpr int kProduto = 1002, kPecas = 8, kGramas = 25600;
constexpr int kLinha = 2;
constexpr int kRssAposCaixas = 100;
constexpr long kToleranciaRssKiB = 1024;
constexpr double kMetaP99Ms = 15;
constexpr double kMetaP99VerificacaoMs = 25; // with the label check on
constexpr double kMetaCaixasPorSegundo = 100;
constexpr int kMedicoesConexao = 100;   // label connections opened on their own
constexpr int kPrazoRespostaMs = 20000; // an answer later than this ends the run

using TRelogio = std::chrono::steady_clock;
using PlantaBench::Executa;
using PlantaBench::Servidor;
using PlantaBench::TPlanta;

double Ms(TRelogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentil(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t posicao = size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(posicao, 1, v.size()) - 1];
}
double Media(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

double CpuProcessoS() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The machine's load (1-minute average): the numbers of a run on a busy machine include waits for
// a core.
QString CargaMaquina() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

long RssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// ---- the statement trace ------------------------------------------------------------------------

struct TComando {
    TRelogio::time_point Instante;
    std::thread::id Thread;
    QString Texto; // shared with the statement's own text: no copy of its characters
};
std::atomic<std::uint64_t> gComandos{0};
std::mutex gMutexTraco; // guards gTraco
std::vector<TComando> gTraco;

void MonitoraComando(const QString&, const QString& comando) {
    const auto agora = TRelogio::now();
    ++gComandos;
    std::lock_guard l(gMutexTraco);
    gTraco.push_back({agora, std::this_thread::get_id(), comando});
}

// ---- the station window, without a window -------------------------------------------------------

class TEstacaoBench final : public IEstacao {
public:
    TEstacaoBench(TRegistro linha, TContextoEstacao contexto) : FLinha(std::move(linha)), FContexto(std::move(contexto)) {}

    std::shared_ptr<TCaixasPostais> CaixasPostais() override { return FCaixas; }
    TRegistro LinhaEmpresa() override { return FLinha; }
    TRegistro LinhaParametros() override { return FContexto.Parametros; }
    TRegistro LinhaParametrosProducao() override { return FContexto.ParametrosProducao; }
    TRegistro LinhaProcesso() override { return FContexto.Processo; }
    QString NomeEstacaoTrabalho() override { return FContexto.NomeEstacao; }
    TRegistro LinhaTodasLinhas(const QString&) override { return {}; }
    void DefineStatus(const QString&) override {}
    // A window appends these to its log box; here they are only counted, so the run's memory shows
    // the engine's own and not a log that grows with every box.
    void Monitoragem(const QString&) override { ++LinhasMonitor; }
    void LimpaMonitoragem() override {}
    void SolicitaAtualizacao() override {}
    void ControlaProcesso(std::int16_t) override {}
    void DefineErroThread(bool erro) override { ErroDoMotor = erro; }
    bool ErroThread() override { return ErroDoMotor; }
    bool ReiniciaAutomaticamente() override { return false; }
    void DefineReiniciaThread(bool) override {}
    void DefineCodigoSIF(std::int32_t) override {}
    std::int32_t CodigoSIF() override { return 0; }
    std::int32_t CodControleConexao() override { return 10; }
    void NotificaTermino(const IMotorProducao*) override {}

    std::atomic<bool> ErroDoMotor{false};
    std::atomic<std::uint64_t> LinhasMonitor{0};

private:
    std::shared_ptr<TCaixasPostais> FCaixas = std::make_shared<TCaixasPostais>();
    TRegistro FLinha;
    TContextoEstacao FContexto;
};

// Operator messages: none is expected on a good box; any that comes is shown on stderr and
// answered at once, so nothing waits for a person.
class TMensagensBench final : public IServicoMensagens {
public:
    TRespostaMensagem Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>&) override {
        ++Quantidade;
        fprintf(stderr, "message: %s %s\n", m.Titulo.toUtf8().constData(), m.Texto.toUtf8().constData());
        return TRespostaMensagem::Ok;
    }
    void Avisa(const TMensagem& m) override { Mostra(m, {}); }
    std::atomic<int> Quantidade{0};
};

// The plant's log: the engine logs every registered box at info level. The lines are counted,
// not written, so 10,000 of them do not bury the report; warnings still show.
std::atomic<std::uint64_t> gLinhasLog{0};
void TrataLog(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
    ++gLinhasLog;
    if (tipo != QtDebugMsg && tipo != QtInfoMsg)
        fprintf(stderr, "%s\n", texto.toUtf8().constData());
}

// ---- the printer ----------------------------------------------------------------------------------

// orvel-sim-impressora: one file per label in a folder of the run's own. Its standard output (a
// line per job) goes to a file, so nothing of it piles up in this process.
class TImpressoraBench {
public:
    TImpressoraBench() {
        if (!FPasta.isValid() || !FSaida.isValid() || !QDir().mkpath(Pasta()))
            throw std::runtime_error("no temporary folder for the printer simulator");
        const QString saida = FSaida.filePath(QStringLiteral("saida.txt"));
        FProcesso.setProgram(QStringLiteral(ORVEL_SIM_IMPRESSORA));
        FProcesso.setArguments({QStringLiteral("--endereco"), QStringLiteral("127.0.0.1"), QStringLiteral("--porta"),
                                QStringLiteral("0"), QStringLiteral("--pasta"), Pasta(), QStringLiteral("--modo"),
                                QStringLiteral("normal")});
        FProcesso.setStandardOutputFile(saida);
        FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcesso.start();
        if (!FProcesso.waitForStarted(10000))
            throw std::runtime_error("orvel-sim-impressora did not start: " + FProcesso.errorString().toStdString());
        const QDeadlineTimer prazo(10000);
        while (FPorta == 0 && !prazo.hasExpired()) {
            QFile f(saida);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray linha = f.readLine().trimmed();
                if (linha.startsWith("ouvindo "))
                    FPorta = linha.mid(8).toInt();
            }
            if (FPorta == 0)
                QThread::msleep(20);
        }
        if (FPorta == 0)
            throw std::runtime_error("orvel-sim-impressora did not report its port");
    }
    ~TImpressoraBench() {
        FProcesso.kill();
        FProcesso.waitForFinished(5000);
    }
    QString Endereco() const { return QStringLiteral("127.0.0.1:%1").arg(FPorta); }
    QString Pasta() const { return FPasta.filePath(QStringLiteral("trabalhos")); }
    QStringList Trabalhos() const {
        return QDir(Pasta()).entryList({QStringLiteral("trabalho-*.prn")}, QDir::Files, QDir::Name);
    }
    // Waits up to `ms` for n complete jobs; the count seen.
    int AguardaTrabalhos(int n, int ms) const {
        const QDeadlineTimer prazo(ms);
        int visto = int(Trabalhos().size());
        while (visto < n && !prazo.hasExpired()) {
            QThread::msleep(50);
            visto = int(Trabalhos().size());
        }
        return visto;
    }

private:
    QTemporaryDir FPasta, FSaida;
    QProcess FProcesso;
    int FPorta = 0;
};

// ---- the line controller ----------------------------------------------------------------------------

// A reading in the layout of the line equipment, as the line simulators send it.
QString Leitura(int preEtiqueta) { return QString::fromLatin1(linha::MontaLeitura(kProduto, preEtiqueta, kPecas, kGramas)); }

// The station answers in the Windows code page; "ç" and "ã" have the same bytes in Latin-1.
const QByteArray& RespostaOk() {
    static const QByteArray r = QStringLiteral("200: Transação OK").toLatin1();
    return r;
}

struct TFases {
    double Leitura = 0, Caminho = 0, InicioEtiqueta = 0, Etiqueta = 0, Resposta = 0;
    int ComandosMotor = 0, ComandosEtiqueta = 0;
};

// Per statement text: time over the measured boxes and runs.
struct TTempoComando {
    double Segundos = 0;
    double SegundosPrimeiras = 0, SegundosUltimas = 0; // over the first and the last 100 boxes
    int Execucoes = 0;
    bool Etiqueta = false;
};

struct TResultado {
    std::vector<double> Tempos;    // ms per measured box
    std::vector<int> Comandos;     // statements per measured box
    std::vector<TFases> Fases;     // per measured box
    int Medidas = 0;               // measured boxes answered (the vectors' valid part)
    int Respondidas = 0;           // boxes answered, warm-up included
    double Segundos = 0;           // wall time of the measured run
    double CpuSegundos = 0;        // this process's CPU time over the measured run (all threads)
    QString CargaInicio, CargaFim; // the machine's load average when the measured run began and ended
    long Rss100 = -1, RssFim = -1;
    std::vector<std::pair<int, long>> RssPorCaixa; // after every 1000th measured box
    QString Erro;
    QString UltimaResposta;
    QList<TComando> TracoUltima;   // the last box's statements (ORVEL_BENCH_TRACE)
    QHash<QString, TTempoComando> PorComando; // ORVEL_BENCH_TRACE
};

// Splits a box's statements into the phases described at the top.
// `faixa`: bit 1 for one of the first 100 boxes, bit 2 for one of the last 100.
TFases Fases(const std::vector<TComando>& cs, TRelogio::time_point inicio, TRelogio::time_point fim,
             QHash<QString, TTempoComando>* porComando, int faixa) {
    TFases f;
    if (cs.empty())
        return f;
    const std::thread::id motor = cs.front().Thread;
    size_t primeiroJob = cs.size();
    for (size_t i = 0; i < cs.size(); ++i) {
        if (cs[i].Thread == motor)
            ++f.ComandosMotor;
        else {
            ++f.ComandosEtiqueta;
            if (primeiroJob == cs.size())
                primeiroJob = i;
        }
    }
    size_t ultimoMotor = 0;
    for (size_t i = 0; i < primeiroJob; ++i)
        if (cs[i].Thread == motor)
            ultimoMotor = i;
    f.Leitura = Ms(cs.front().Instante - inicio);
    f.Caminho = Ms(cs[ultimoMotor].Instante - cs.front().Instante);
    if (primeiroJob < cs.size()) {
        size_t ultimoJob = primeiroJob;
        for (size_t i = primeiroJob; i < cs.size(); ++i)
            if (cs[i].Thread != motor)
                ultimoJob = i;
        f.InicioEtiqueta = Ms(cs[primeiroJob].Instante - cs[ultimoMotor].Instante);
        f.Etiqueta = Ms(cs[ultimoJob].Instante - cs[primeiroJob].Instante);
        f.Resposta = Ms(fim - cs[ultimoJob].Instante);
    } else {
        f.Resposta = Ms(fim - cs[ultimoMotor].Instante);
    }
    if (porComando) {
        // A statement lasts until the next one of its thread; the last one of the worker's road
        // until the job's first, the job's last until the answer.
        for (size_t i = 0; i < cs.size(); ++i) {
            TRelogio::time_point ate = fim;
            if (cs[i].Thread == motor && i == ultimoMotor && primeiroJob < cs.size())
                ate = cs[primeiroJob].Instante;
            for (size_t j = i + 1; j < cs.size(); ++j)
                if (cs[j].Thread == cs[i].Thread) {
                    ate = cs[j].Instante;
                    break;
                }
            TTempoComando& t = (*porComando)[cs[i].Texto];
            const double segundos = std::chrono::duration<double>(ate - cs[i].Instante).count();
            t.Segundos += segundos;
            if (faixa & 1)
                t.SegundosPrimeiras += segundos;
            if (faixa & 2)
                t.SegundosUltimas += segundos;
            ++t.Execucoes;
            t.Etiqueta = cs[i].Thread != motor;
        }
    }
    return f;
}

// Connects to the station, then for every box writes its reading and reads the answer.
void Controlador(quint16 porta, int caixas, bool traco, TResultado& r) {
    QTcpSocket s;
    const QDeadlineTimer prazoConexao(10000);
    for (;;) {
        s.connectToHost(QHostAddress::LocalHost, porta);
        if (s.waitForConnected(1000))
            break;
        s.abort();
        if (prazoConexao.hasExpired()) {
            r.Erro = QStringLiteral("the station's server (port %1) did not accept the controller: %2")
                         .arg(porta)
                         .arg(s.errorString());
            return;
        }
        QThread::msleep(50);
    }
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Sized and touched now: the run's own bookkeeping must not show as the station's growth.
    r.Tempos.assign(size_t(caixas), 0.0);
    r.Comandos.assign(size_t(caixas), 0);
    r.Fases.assign(size_t(caixas), TFases{});
    r.RssPorCaixa.reserve(size_t(caixas / 1000 + 1));
    std::vector<TComando> box;
    box.reserve(256);
    QByteArray resposta;
    resposta.reserve(256);
    TRelogio::time_point inicioMedido;
    double cpuInicio = 0;
    const QByteArray& ok = RespostaOk();

    for (int i = 0; i < kAquecimento + caixas; ++i) {
        const bool medida = i >= kAquecimento;
        const QByteArray leitura = Leitura(kBasePreEtiqueta + 1 + i).toLatin1();
        {
            std::lock_guard l(gMutexTraco);
            gTraco.clear();
        }
        const std::uint64_t comandosAntes = gComandos.load();
        resposta.clear();
        const auto inicio = TRelogio::now();
        if (i == kAquecimento) {
            inicioMedido = inicio;
            cpuInicio = CpuProcessoS();
            r.CargaInicio = CargaMaquina();
        }
        if (s.write(leitura) != leitura.size()) {
            r.Erro = QStringLiteral("reading %1 not written: %2").arg(QString::fromLatin1(leitura), s.errorString());
            return;
        }
        s.flush();
        // The answer has no terminator: complete when it is the good one, or when a different one
        // has stopped arriving.
        const QDeadlineTimer prazo(kPrazoRespostaMs);
        while (resposta != ok) {
            const bool prefixo = ok.startsWith(resposta);
            const int espera = prefixo ? int(std::max<qint64>(1, prazo.remainingTime())) : 200;
            if (!s.waitForReadyRead(espera)) {
                if (prefixo && !prazo.hasExpired() && s.state() == QAbstractSocket::ConnectedState)
                    continue;
                break;
            }
            resposta += s.readAll();
        }
        const auto fim = TRelogio::now();
        if (resposta != ok) {
            r.UltimaResposta = QString::fromLatin1(resposta);
            r.Erro = resposta.isEmpty()
                         ? QStringLiteral("box %1 (%2): no answer in %3 ms (%4)")
                               .arg(i + 1)
                               .arg(QString::fromLatin1(leitura))
                               .arg(kPrazoRespostaMs)
                               .arg(s.errorString())
                         : QStringLiteral("box %1 (%2) refused: \"%3\"")
                               .arg(i + 1)
                               .arg(QString::fromLatin1(leitura), QString::fromLatin1(resposta));
            return;
        }
        r.UltimaResposta = QString::fromLatin1(resposta);
        const int comandos = int(gComandos.load() - comandosAntes);
        {
            std::lock_guard l(gMutexTraco);
            box.swap(gTraco);
        }
        ++r.Respondidas;
        if (!medida)
            continue;
        const int n = i - kAquecimento + 1;
        r.Tempos[size_t(n - 1)] = Ms(fim - inicio);
        r.Comandos[size_t(n - 1)] = comandos;
        const int faixa = (n <= kRssAposCaixas ? 1 : 0) | (n > caixas - kRssAposCaixas ? 2 : 0);
        r.Fases[size_t(n - 1)] = Fases(box, inicio, fim, traco ? &r.PorComando : nullptr, faixa);
        r.Medidas = n;
        if (traco && n == caixas)
            r.TracoUltima = QList<TComando>(box.begin(), box.end());
        if (n == kRssAposCaixas)
            r.Rss100 = RssKiB();
        if (n % 1000 == 0)
            r.RssPorCaixa.emplace_back(n, RssKiB());
        if (n == caixas) {
            r.Segundos = std::chrono::duration<double>(fim - inicioMedido).count();
            r.CpuSegundos = CpuProcessoS() - cpuInicio;
            r.CargaFim = CargaMaquina();
            r.RssFim = RssKiB();
        }
    }
}

// ---- the label job's connection on its own --------------------------------------------------------

struct TCustoConexao {
    std::vector<double> Abre, Fecha, Fria, Quente;
};

// What the label job does with its connection: opens it as the job does (a new connection carrying
// the session's company), runs on it the statements that read the label's layout and data, and
// closes it. The same statements then run on the long-lived, warm connection, so the difference is
// what a fresh server session costs beyond the log-in (its caches still empty).
TCustoConexao MedeConexaoEtiqueta(int vezes) {
    TCustoConexao c;
    QString sqlLayout;
    {
        TQuery q;
        q.SQL << QStringLiteral("select sql from orvel_ven.layout_exp where id_layout_exp = 101");
        q.Open();
        sqlLayout = q.IsEmpty() ? QString() : q.Fields(0).AsString();
    }
    const QStringList comandos{
        QStringLiteral("SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL,"
                       "       L.ATIVO, COALESCE(L.NOVO_LAYOUT, 0) NOVO_LAYOUT"
                       "  FROM ORVEL_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT"),
        QStringLiteral("SELECT P.RESOLUCAO_IMPRESSORA_ZEBRA FROM ORVEL_PCP.PARAMETRO_BALANCA P"
                       " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND UPPER(P.ESTACAO) = UPPER(:ESTACAO)"),
        QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300DPI, L.LAYOUT_ETIQUETA_600DPI"
                       "  FROM ORVEL_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT AND L.NOVO_LAYOUT = 1"),
        sqlLayout,
    };
    const QHash<QString, QVariant> valores{
        {QStringLiteral("ID_LAYOUT"), 101.0},
        {QStringLiteral("CODIGO_EMPRESA"), 1},
        {QStringLiteral("ESTACAO"), QStringLiteral("ORVEL-DEMO")},
        {QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00000001")},
        {QStringLiteral("PESO_LIQUIDO"), 25.0},
        {QStringLiteral("PESO_BRUTO"), 25.6},
        {QStringLiteral("DATA_PRODUCAO"), QDateTime::currentDateTime()},
        {QStringLiteral("DATA_VALIDADE"), QDateTime::currentDateTime()},
        {QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1002")},
    };
    const auto roda = [&](const QString& banco) {
        for (const QString& texto : comandos) {
            if (texto.isEmpty())
                continue;
            TQuery q(banco);
            q.SQL << texto;
            for (const QString& p : ConverteParametrosNomeados(texto).Parametros)
                q.ParamByName(p).SetAsVariant(valores.value(p));
            q.Open();
        }
    };
    const QString nome = QStringLiteral("Etiqueta_Bench");
    for (int i = 0; i < vezes; ++i) {
        const auto t0 = TRelogio::now();
        std::unique_ptr<TDatabase> db = Databases::Busca(QStringLiteral("Data_Base")).NovaConexaoMesmaSessao(nome);
        const auto t1 = TRelogio::now();
        Databases::VinculaThread(db.get());
        roda(nome);
        const auto t2 = TRelogio::now();
        Databases::DesvinculaThread(nome);
        db.reset();
        const auto t3 = TRelogio::now();
        roda(QStringLiteral("Data_Base"));
        const auto t4 = TRelogio::now();
        c.Abre.push_back(Ms(t1 - t0));
        c.Fria.push_back(Ms(t2 - t1));
        c.Fecha.push_back(Ms(t3 - t2));
        c.Quente.push_back(Ms(t4 - t3));
    }
    return c;
}

// ---- the run ------------------------------------------------------------------------------------------

QString AjustesPlanta(quint16 portaLinha) {
    // The day starts at midnight (the day's orders are today's whatever the hour of the run), no
    // box is drawn as a sample, the item never concludes, the line's controller port is free, and
    // line 2 has pre-labels of product 1002 for every box of the run.
    return QStringLiteral(
               "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
               "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
               "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null;"
               "update orvel_pcp.item_tabela_pcp set quantidade_produzir = 100000000 where id_item_tabela_pcp = 1021;"
               "update orvel_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = %2;"
               "insert into orvel_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto,"
               "                                    peso_liquido, tara, pecas)"
               "select %3 + g, 'PE' || lpad((%3 + g)::text, 10, '0'), %2, 2, 25, 0.6, %4"
               "  from generate_series(1, %5) g;"
               "analyze;")
        .arg(portaLinha)
        .arg(kLinha)
        .arg(kBasePreEtiqueta)
        .arg(kPecas)
        .arg(kPreEtiquetas);
}

quint16 PortaLivre() {
    QTcpServer livre;
    if (!livre.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port for the line controller");
    return livre.serverPort();
}

int CaixasDaExecucao() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORVEL_BENCH_CAIXAS", &ok);
    if (!ok || n <= 0)
        return kCaixas;
    return std::min(n, kCaixas);
}

const char* Meta(bool atingida) { return atingida ? "met" : "NOT met"; }

void ImprimeTraco(const TResultado& r, int caixas) {
    fprintf(stderr, "--- last box: %lld statements ([E] = label job's thread)\n",
            static_cast<long long>(r.TracoUltima.size()));
    const std::thread::id motor = r.TracoUltima.isEmpty() ? std::thread::id() : r.TracoUltima.front().Thread;
    for (const TComando& c : r.TracoUltima)
        fprintf(stderr, "  %s %s\n", c.Thread == motor ? "   " : "[E]", c.Texto.simplified().left(150).toUtf8().constData());
    std::vector<std::pair<double, QString>> porTexto;
    for (auto it = r.PorComando.cbegin(); it != r.PorComando.cend(); ++it)
        porTexto.emplace_back(it.value().Segundos, it.key());
    std::sort(porTexto.begin(), porTexto.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int k = std::min(kRssAposCaixas, caixas);
    fprintf(stderr, "--- time per box by statement (ms: mean over the measured boxes, over the first %d and over the\n"
                    "    last %d; runs per box). The worker's last statement lasts until the job's first one: its time\n"
                    "    holds the label job's start.\n", k, k);
    for (const auto& [segundos, texto] : porTexto) {
        const TTempoComando& t = r.PorComando.value(texto);
        fprintf(stderr, "  %8.3f %8.3f %8.3f %4.1f %s %s\n", segundos * 1000 / double(caixas),
                t.SegundosPrimeiras * 1000 / k, t.SegundosUltimas * 1000 / k, double(t.Execucoes) / double(caixas),
                t.Etiqueta ? "[E]" : "   ", texto.simplified().left(100).toUtf8().constData());
    }
}

int Roda(QGuiApplication& app) {
    if (Servidor().isEmpty()) {
        fprintf(stderr, "ORVEL_TEST_PG not set: start the private cluster (scripts/pg start) and export "
                        "ORVEL_TEST_PG=\"$(scripts/pg conninfo postgres)\"\n");
        return 1;
    }
    const int caixas = CaixasDaExecucao();
    const bool traco = !qEnvironmentVariableIsEmpty("ORVEL_BENCH_TRACE");
    TMensagensBench mensagens;
    DefineServicoMensagens(&mensagens);
    const auto restauraMensagens = qScopeGuard([] { DefineServicoMensagens(nullptr); });

    const quint16 portaLinha = PortaLivre();
    printf("building the plant (database from template %s) ...\n", PlantaBench::Modelo().toUtf8().constData());
    fflush(stdout);
    TPlanta planta(QStringLiteral("orvel_bench_estacao"), AjustesPlanta(portaLinha));
    TImpressoraBench impressora;
    bool definida = false;
    const bool verifica = qEnvironmentVariableIntValue("ORVEL_BENCH_VERIFICA", &definida) != 0 || !definida;
    Executa(planta.Conexao, QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '%1', verifica_etiqueta = %2")
                                .arg(impressora.Endereco())
                                .arg(verifica ? 1 : 0));
    printf("label check               %s\n", verifica ? "on (ORVEL_BENCH_VERIFICA=0 turns it off)" : "off");

    // The label job's connection on its own, before the station runs (nothing else competes).
    const TCustoConexao conexao = MedeConexaoEtiqueta(kMedicoesConexao);

    // The station window's rows for line 2, as the window copies them when the operator starts it.
    const TContextoEstacao contexto = ContextoEstacaoDaLinha(kLinha, QStringLiteral("ORVEL-DEMO"));
    if (contexto.Empresa.Vazio() || contexto.ParametrosProducao.Vazio())
        throw std::runtime_error("line 2 or the station ORVEL-DEMO is missing from the demo plant");
    TRegistro linha;
    linha.Define(QStringLiteral("ID_LINHA_PRODUCAO"), kLinha);
    linha.Define(QStringLiteral("CODIGO_EMPRESA"), 1);
    linha.Define(QStringLiteral("DESCRICAO"), contexto.Empresa.Valor(QStringLiteral("DESCRICAO")));
    linha.Define(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT"), QStringLiteral("Torfresma"));
    linha.Define(QStringLiteral("IMPRIME_ETIQUETA_ERRO"), 0);
    auto estacao = std::make_shared<TEstacaoBench>(linha, contexto);

    DefineMonitorComandos(MonitoraComando);
    gComandos = 0;
    const long rssAntes = RssKiB();
    auto motor = std::make_shared<TThreadLeitura>(estacao);
    motor->Inicia();

    TResultado r;
    printf("running %d + %d boxes on line %d (controller port %u, printer %s) ...\n", kAquecimento, caixas, kLinha,
           unsigned(portaLinha), impressora.Endereco().toUtf8().constData());
    fflush(stdout);
    QThread* controlador = QThread::create([&] {
        try {
            Controlador(portaLinha, caixas, traco, r);
        } catch (const std::exception& e) {
            r.Erro = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    controlador->start();
    app.exec();
    controlador->wait();
    delete controlador;

    // The station stops as the window's stop button stops it; this thread serves the engine's last
    // hand-overs while it waits.
    motor->DesconectarThread();
    motor->Terminate();
    const QDeadlineTimer prazoFim(15000);
    while (!motor->AguardaTermino(QDeadlineTimer(10)) && !prazoFim.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const bool terminou = motor->AguardaTermino(QDeadlineTimer(0));
    const bool motoresFim = TThreadLeitura::TerminaTodos(10000);
    const bool etiquetasFim = TGeraEtiquetaTesteira::TerminaTodos(10000);
    motor.reset();
    DefineMonitorComandos({});

    r.Tempos.resize(size_t(r.Medidas));
    r.Comandos.resize(size_t(r.Medidas));
    r.Fases.resize(size_t(r.Medidas));
    const int colocadas = r.Respondidas;
    const int etiquetas = impressora.AguardaTrabalhos(colocadas, 10000);
    QByteArray ultimaEtiqueta;
    if (const QStringList t = impressora.Trabalhos(); !t.isEmpty()) {
        QFile f(QDir(impressora.Pasta()).filePath(t.back()));
        if (f.open(QIODevice::ReadOnly))
            ultimaEtiqueta = f.read(3);
    }

    int falhou = 0;
    if (!r.Erro.isEmpty()) {
        fprintf(stderr, "run aborted: %s\n", r.Erro.toUtf8().constData());
        falhou = 1;
    }
    if (!terminou || !motoresFim || !etiquetasFim) {
        fprintf(stderr, "the station did not stop in time (engine %d, engines %d, label jobs %d)\n", terminou,
                motoresFim, etiquetasFim);
        falhou = 1;
    }
    if (estacao->ErroDoMotor) {
        fprintf(stderr, "the engine reported an error (ERROR_9999 path)\n");
        falhou = 1;
    }
    const size_t n = r.Tempos.size();
    printf("\n== station of line %d (\"Torfresma\"), one box after the other ==\n", kLinha);
    printf("boxes measured            %zu (after %d untimed), last answer \"%s\"\n", n, kAquecimento,
           r.UltimaResposta.toUtf8().constData());
    printf("label connection alone    open p50 %.2f ms (p99 %.2f), close p50 %.3f ms, layout+data statements on it "
           "p50 %.2f ms vs %.2f ms on a warm connection (%d runs)\n",
           Percentil(conexao.Abre, 0.5), Percentil(conexao.Abre, 0.99), Percentil(conexao.Fecha, 0.5),
           Percentil(conexao.Fria, 0.5), Percentil(conexao.Quente, 0.5), kMedicoesConexao);
    if (n > 0) {
        const double p50 = Percentil(r.Tempos, 0.50), p99 = Percentil(r.Tempos, 0.99);
        const double porSegundo = double(n) / r.Segundos;
        std::vector<double> comandos(r.Comandos.begin(), r.Comandos.end());
        const auto fase = [&](double TFases::*campo) {
            std::vector<double> v;
            v.reserve(n);
            for (const TFases& f : r.Fases)
                v.push_back(f.*campo);
            return v;
        };
        std::vector<double> motorCmds, etiquetaCmds;
        for (const TFases& f : r.Fases) {
            motorCmds.push_back(f.ComandosMotor);
            etiquetaCmds.push_back(f.ComandosEtiqueta);
        }
        printf("per box                   p50 %.2f ms, p99 %.2f ms, mean %.2f ms, max %.2f ms\n", p50, p99,
               Media(r.Tempos), *std::max_element(r.Tempos.begin(), r.Tempos.end()));
        const size_t k = std::min<size_t>(100, n);
        printf("mean of first/last %zu     %.2f / %.2f ms\n", k,
               std::accumulate(r.Tempos.begin(), r.Tempos.begin() + long(k), 0.0) / double(k),
               std::accumulate(r.Tempos.end() - long(k), r.Tempos.end(), 0.0) / double(k));
        printf("boxes per second          %.1f (%.2f s for %zu boxes)\n", porSegundo, r.Segundos, n);
        printf("station process CPU       %.2f ms per box (all its threads; the server's backends not included)\n",
               r.CpuSegundos * 1000 / double(n));
        printf("machine load average      %s at the start, %s at the end (%d cores)\n",
               r.CargaInicio.toUtf8().constData(), r.CargaFim.toUtf8().constData(), QThread::idealThreadCount());
        printf("statements per box        %.2f (min %.0f, max %.0f): %.2f by the engine's worker, %.2f by the label job\n",
               Media(comandos), *std::min_element(comandos.begin(), comandos.end()),
               *std::max_element(comandos.begin(), comandos.end()), Media(motorCmds), Media(etiquetaCmds));
        printf("where a box goes (ms)     mean / p50 / p99\n");
        const std::pair<const char*, double TFases::*> fases[] = {
            {"reading -> 1st stmt", &TFases::Leitura}, {"road (worker stmts)", &TFases::Caminho},
            {"label job start", &TFases::InicioEtiqueta}, {"label (job stmts)", &TFases::Etiqueta},
            {"job end -> answer", &TFases::Resposta}};
        for (const auto& [nome, campo] : fases) {
            const std::vector<double> v = fase(campo);
            printf("  %-23s %6.2f / %6.2f / %6.2f\n", nome, Media(v), Percentil(v, 0.5), Percentil(v, 0.99));
        }
        printf("resident set (VmRSS)      %ld KiB before the station, %ld KiB after %d boxes, %ld KiB after %zu boxes "
               "(%+ld KiB)\n",
               rssAntes, r.Rss100, kRssAposCaixas, r.RssFim, n, r.RssFim - r.Rss100);
        if (!r.RssPorCaixa.empty()) {
            printf("  every 1000 boxes       ");
            for (const auto& [caixa, kib] : r.RssPorCaixa)
                printf(" %d:%ld", caixa, kib);
            printf(" KiB\n");
        }
        printf("labels received           %d for %d boxes (last one begins \"%s\")\n", etiquetas, colocadas,
               ultimaEtiqueta.constData());
        printf("log lines / monitor lines %llu / %llu, operator messages %d\n",
               static_cast<unsigned long long>(gLinhasLog.load()),
               static_cast<unsigned long long>(estacao->LinhasMonitor.load()), mensagens.Quantidade.load());
        const double metaP99 = verifica ? kMetaP99VerificacaoMs : kMetaP99Ms;
        printf("goal: p99 under %.0f ms (label check %s): %s (%.2f ms)\n", metaP99, verifica ? "on" : "off",
               Meta(p99 < metaP99), p99);
        printf("goal: at least %.0f boxes per second: %s (%.1f)\n", kMetaCaixasPorSegundo,
               Meta(porSegundo >= kMetaCaixasPorSegundo), porSegundo);
        if (r.Rss100 >= 0 && r.RssFim >= 0 && int(n) > kRssAposCaixas)
            printf("goal: no growth after the first %d boxes (within %ld KiB): %s (%+ld KiB)\n", kRssAposCaixas,
                   kToleranciaRssKiB, Meta(r.RssFim - r.Rss100 <= kToleranciaRssKiB), r.RssFim - r.Rss100);
        if (etiquetas != colocadas) {
            fprintf(stderr, "the printer received %d labels for %d boxes\n", etiquetas, colocadas);
            falhou = 1;
        }
        if (traco)
            ImprimeTraco(r, int(n));
    }
    return falhou;
}

} // namespace

int main(int argc, char** argv) {
    // The label check draws labels with the system's fonts: a GUI application, on the offscreen
    // platform unless one is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(TrataLog);
    try {
        return Roda(app);
    } catch (const std::exception& e) {
        fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
