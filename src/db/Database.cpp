#include "Database.h"

#include "EsperaLimitada.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QThreadStorage>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

Q_LOGGING_CATEGORY(lcDb, "orvel.db", QtInfoMsg)

PGconn* AbreConexaoPg(const QString& conninfo, int limiteMs) {
    char* erro = nullptr;
    PQconninfoOption* opcoes = PQconninfoParse(conninfo.toUtf8().constData(), &erro);
    if (!opcoes) {
        const QString msg = erro ? QString::fromUtf8(erro).trimmed() : QStringLiteral("Sem memória para uma conexão");
        PQfreemem(erro);
        throw EDatabaseError(msg, QStringLiteral("08001"));
    }
    TParametrosLogin parametros;
    for (PQconninfoOption* o = opcoes; o->keyword; ++o)
        if (o->val && *o->val)
            parametros.emplace_back(o->keyword, o->val);
    PQconninfoFree(opcoes);
    // Output in ISO so results parse the same whatever the server's defaults; input DMY so texts in
    // the module's short date format are read as the plant writes them.
    parametros.emplace_back("options", "-c DateStyle=ISO,DMY");
    parametros.emplace_back("client_encoding", "UTF8");
    return LoginLimitado(parametros, limiteMs);
}

bool SocketCalado(PGconn* c) {
    const int fd = PQsocket(c);
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

TDatabase::TDatabase(QString nome) : FNome(std::move(nome)) {}

TDatabase::~TDatabase() {
    CloseDataSets();
    Libera();
    if (FReserva)
        FReserva->Fecha();
    Databases::Remove(this);
}

void TDatabase::SetParams(const QStringList& linhas) {
    if (FConexao)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open database"));
    FParams = linhas;
}

void TDatabase::SetParamsText(const QString& texto) {
    QStringList linhas = texto.split(QRegularExpression(QStringLiteral("\r?\n")));
    while (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    SetParams(linhas);
}

QString TDatabase::ParamValue(const QString& nome) const {
    for (const QString& linha : FParams) {
        const int p = int(linha.indexOf(QLatin1Char('=')));
        if (p >= 0 && linha.left(p).compare(nome, Qt::CaseInsensitive) == 0)
            return linha.mid(p + 1);
    }
    return {};
}

void TDatabase::SetHandle(PGconn* handle) {
    if (handle == FConexao)
        return;
    if (FConexao) {
        CloseDataSets();
        Libera();
    }
    if (handle) {
        FConexao = handle;
        FAdotada = true;
        FOwner = QThread::currentThread();
        // The host set the session up: that is what a new login restores.
        SessaoAtual(&FEmpresaSessao, &FPapelSessao);
    }
}

void TDatabase::Libera() {
    if (FConexao && !FAdotada)
        PQfinish(FConexao);
    FConexao = nullptr;
    FAdotada = false;
    FPreparados.clear();
    // Connections lent from here copied the session that just ended.
    if (FReserva)
        FReserva->Esvazia();
}

void TDatabase::Open() {
    if (FConexao)
        return;
    QString conninfo = ParamValue(QStringLiteral("SERVER NAME"));
    const QString usuario = ParamValue(QStringLiteral("USER NAME"));
    QString senha = ParamValue(QStringLiteral("PASSWORD"));
    if (senha.isEmpty())
        senha = SenhaLogin;
    auto acrescenta = [&conninfo](const char* chave, const QString& v) {
        QString escapado = v;
        escapado.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        conninfo += QStringLiteral(" %1='%2'").arg(QLatin1String(chave), escapado);
    };
    if (!usuario.isEmpty())
        acrescenta("user", usuario);
    if (!senha.isEmpty())
        acrescenta("password", senha);
    qCInfo(lcDb) << "connection" << FNome << "logging in by itself";
    FConexao = AbreConexaoPg(conninfo, FLimiteEsperaMs);
    FAdotada = false;
    FOwner = QThread::currentThread();
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            Libera();
            throw;
        }
    }
    SessaoAtual(&FEmpresaSessao, &FPapelSessao);
}

void TDatabase::Close() {
    CloseDataSets();
    Libera();
}

void TDatabase::CloseDataSets() {
    std::set<TQuery*> copia;
    {
        QMutexLocker l(&FMutexDatasets);
        copia.swap(FDatasets);
    }
    for (TQuery* q : copia)
        q->FechaPelaConexao();
}

bool TDatabase::EmTransacao() const {
    if (!FConexao)
        return false;
    const PGTransactionStatusType st = PQtransactionStatus(FConexao);
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

PGconn* TDatabase::ConexaoParaComando() {
    if (!FConexao)
        Open();
    if (!FOwner)
        FOwner = QThread::currentThread();
    if (FOwner != QThread::currentThread())
        throw EDatabaseError(QStringLiteral("A conexão \"%1\" pertence a outra thread").arg(FNome));
    // An idle connection receives nothing unasked: anything waiting is the server's goodbye, or a
    // notice read here so it is not taken for the next statement's answer. Inside a transaction a
    // lost connection is the transaction's failure, never silently replaced.
    // The goodbye and the closed socket may take more than one read.
    for (int i = 0; i < 4 && PQtransactionStatus(FConexao) == PQTRANS_IDLE && PQstatus(FConexao) == CONNECTION_OK &&
                    !SocketCalado(FConexao);
         ++i)
        PQconsumeInput(FConexao);
    if (PQstatus(FConexao) == CONNECTION_BAD && FTransacoes == 0 && !EmTransacao())
        Reconecta();
    return FConexao;
}

void TDatabase::Reconecta() {
    qCWarning(lcDb) << "connection" << FNome << "lost: logging in again";
    FPreparados.clear();
    if (FReserva)
        FReserva->Esvazia(); // they talked to the same server
    const TParametrosLogin parametros = ParametrosDaConexao(FConexao);
    if (QuantidadeServidores(parametros) > 1) {
        // Several servers: a new connection, so a server that never answers costs its own share of
        // the limit and the login goes on to the next (LoginLimitado). A host's adopted handle is
        // left to the host, as broken as the host will find it.
        PGconn* nova = nullptr;
        try {
            nova = LoginLimitado(parametros, FLimiteEsperaMs);
        } catch (const EDatabaseError& e) {
            if (EhEsperaEsgotada(e))
                throw;
            throw EDatabaseError(QStringLiteral("Banco de dados indisponível: ") + e.Message(), QStringLiteral("08006"));
        }
        if (!FAdotada)
            PQfinish(FConexao);
        FConexao = nova;
        FAdotada = false;
    } else if (!PQresetStart(FConexao) || !ConexaoLimitada(FConexao, FLimiteEsperaMs, true)) {
        // The same connection object with the same parameters: a host's adopted handle stays valid.
        // A server that takes the connection but never answers (stopped, hung) costs the limit, not
        // the line.
        throw EDatabaseError(QStringLiteral("Banco de dados indisponível: ") +
                                 QString::fromUtf8(PQerrorMessage(FConexao)).trimmed(),
                             QStringLiteral("08006"));
    }
    RestauraSessao(FConexao);
    qCInfo(lcDb) << "connection" << FNome << "logged in again";
}

namespace {
// A statement of a session's set-up; its failure leaves the session unusable.
void ComandoDeSessao(PGconn* c, int limiteMs, const QByteArray& sql, const char* valor = nullptr) {
    PGresult* r = ExecutaLimitado(c, sql.constData(), limiteMs, valor);
    const ExecStatusType st = PQresultStatus(r);
    const QString msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw EDatabaseError(QStringLiteral("Banco de dados indisponível: ") + msg, QStringLiteral("08006"));
}
} // namespace

void TDatabase::RestauraSessao(PGconn* c) const {
    const auto executa = [this, c](const QByteArray& sql, const char* valor = nullptr) {
        ComandoDeSessao(c, FLimiteEsperaMs, sql, valor);
    };
    if (!FPapelSessao.isEmpty()) {
        char* nome = PQescapeIdentifier(c, FPapelSessao.constData(), size_t(FPapelSessao.size()));
        const QByteArray sql = QByteArray("set role ") + nome;
        PQfreemem(nome);
        executa(sql);
    }
    if (!FEmpresaSessao.isEmpty())
        executa("select pkg_orvel.set_empresa($1::numeric)", FEmpresaSessao.toUtf8().constData());
    for (const QString& comando : FConfiguracaoSessao)
        executa(comando.toUtf8());
}

bool TDatabase::FalhaDoServidor(const EDatabaseError& e) const {
    const QString& estado = e.SqlState;
    return estado.startsWith(QLatin1String("08")) || estado == QLatin1String("57P01") ||
           estado == QLatin1String("57P02") || estado == QLatin1String("57P03") ||
           estado == QLatin1String("57014") || (FConexao && PQstatus(FConexao) == CONNECTION_BAD);
}

void TDatabase::LembraSessao() {
    if (FConexao)
        SessaoAtual(&FEmpresaSessao, &FPapelSessao);
}

void TDatabase::DefineConfiguracaoSessao(const QStringList& comandos) {
    // Run here without claiming the connection: its creator sets it up before a thread takes it.
    if (FConexao)
        for (const QString& comando : comandos)
            ComandoDeSessao(FConexao, FLimiteEsperaMs, comando.toUtf8());
    FConfiguracaoSessao = comandos;
}

std::unique_ptr<TDatabase> TDatabase::NovaConexaoMesmaSessao(const QString& nome) {
    if (!FConexao)
        throw EDatabaseError(QStringLiteral("A conexão \"%1\" não está aberta").arg(FNome));
    // A session whose server went away logs in again before it is copied (by its own thread).
    if (FOwner == QThread::currentThread())
        ConexaoParaComando();
    // Same server, database and account as this session; the company is carried over so the
    // new session sees the same rows.
    std::vector<QByteArray> chaves, valores;
    PQconninfoOption* opcoes = PQconninfo(FConexao);
    for (PQconninfoOption* o = opcoes; o && o->keyword; ++o) {
        if (o->val && *o->val) {
            chaves.emplace_back(o->keyword);
            valores.emplace_back(o->val);
        }
    }
    PQconninfoFree(opcoes);
    const auto valor = [&](const char* chave) -> QByteArray* {
        for (size_t i = 0; i < chaves.size(); ++i)
            if (chaves[i] == chave)
                return &valores[i];
        return nullptr;
    };
    // The session's own server options (a host's "-c ..." settings) stay; the module's formats
    // come after them.
    if (QByteArray* o = valor("options"))
        *o += " -c DateStyle=ISO,DMY";
    else {
        chaves.emplace_back("options");
        valores.emplace_back("-c DateStyle=ISO,DMY");
    }
    // A server that stops answering over the network is noticed within seconds, not hours. The
    // server list (host=a,b) and target_session_attrs are copied as the session gave them, so a
    // copy logs in to the server that takes writes, after a failover too.
    for (const auto& [chave, padrao] : {std::pair{"keepalives", "1"}, std::pair{"keepalives_idle", "10"},
                                        std::pair{"keepalives_interval", "5"}, std::pair{"keepalives_count", "3"},
                                        std::pair{"tcp_user_timeout", "20000"}})
        if (!valor(chave)) {
            chaves.emplace_back(chave);
            valores.emplace_back(padrao);
        }
    TParametrosLogin parametros;
    for (size_t i = 0; i < chaves.size(); ++i)
        parametros.emplace_back(chaves[i], valores[i]);

    QString empresa;
    QByteArray papel;
    SessaoAtual(&empresa, &papel);
    PGconn* c = LoginLimitado(parametros, FLimiteEsperaMs);
    auto db = std::make_unique<TDatabase>(nome);
    db->FEmpresaSessao = empresa;
    db->FPapelSessao = papel;
    db->FConexao = c;
    db->FAdotada = false;
    db->FOwner = nullptr; // claimed by the first thread that runs a statement on it
    db->FLimiteEsperaMs = FLimiteEsperaMs;
    db->RestauraSessao(c);
    return db;
}

QByteArray TDatabase::SessaoAtual(QString* empresa, QByteArray* papel) const {
    // The company, and the role the session works as (the host's SET ROLE orvel_user) when it is
    // not the login's.
    QString e;
    QByteArray p;
    PGresult* r = ExecutaLimitado(FConexao, "select pkg_orvel.get_empresa()::text,"
                                            " (select current_user::text where current_user <> session_user)",
                                  FLimiteEsperaMs);
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        if (!PQgetisnull(r, 0, 0))
            e = QString::fromUtf8(PQgetvalue(r, 0, 0));
        if (!PQgetisnull(r, 0, 1))
            p = PQgetvalue(r, 0, 1);
    } else {
        // A database without the company's package: the role alone.
        PQclear(r);
        r = ExecutaLimitado(FConexao, "select current_user::text where current_user <> session_user", FLimiteEsperaMs);
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            p = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
    if (empresa)
        *empresa = e;
    if (papel)
        *papel = p;
    return e.toUtf8() + '\0' + p;
}

TConexaoEmprestada TDatabase::EmprestaConexao(const QString& nome) {
    if (!FConexao)
        throw EDatabaseError(QStringLiteral("A conexão \"%1\" não está aberta").arg(FNome));
    if (!FReserva)
        FReserva = std::make_shared<TReservaConexoes>();
    if (FOwner == QThread::currentThread())
        ConexaoParaComando();
    const QByteArray sessao = SessaoAtual();
    std::unique_ptr<TDatabase> db = FReserva->Toma(nome, sessao);
    if (!db)
        db = NovaConexaoMesmaSessao(nome);
    return TConexaoEmprestada(db.release(), TDevolveConexao{FReserva, sessao});
}

void TDatabase::RegistraDataset(TQuery* q) {
    QMutexLocker l(&FMutexDatasets);
    FDatasets.insert(q);
}

void TDatabase::RemoveDataset(TQuery* q) {
    QMutexLocker l(&FMutexDatasets);
    FDatasets.erase(q);
}

namespace {
struct Registro {
    QMutex mutex; // guards globais
    QHash<QString, TDatabase*> globais;
};
Registro& registro() {
    static Registro r;
    return r;
}
QThreadStorage<QHash<QString, TDatabase*>>& daThread() {
    static QThreadStorage<QHash<QString, TDatabase*>> s;
    return s;
}
} // namespace

namespace Databases {
void Registra(TDatabase* db) {
    QMutexLocker l(&registro().mutex);
    registro().globais.insert(db->DatabaseName().toUpper(), db);
}

void Remove(TDatabase* db) {
    {
        QMutexLocker l(&registro().mutex);
        auto& g = registro().globais;
        for (auto it = g.begin(); it != g.end();) {
            if (it.value() == db)
                it = g.erase(it);
            else
                ++it;
        }
    }
    if (daThread().hasLocalData()) {
        auto& m = daThread().localData();
        for (auto it = m.begin(); it != m.end();) {
            if (it.value() == db)
                it = m.erase(it);
            else
                ++it;
        }
    }
}

void VinculaThread(TDatabase* db) { daThread().localData().insert(db->DatabaseName().toUpper(), db); }

void DesvinculaThread(const QString& nome) {
    if (daThread().hasLocalData())
        daThread().localData().remove(nome.toUpper());
}

TDatabase& Busca(const QString& nome) {
    const QString chave = nome.toUpper();
    if (daThread().hasLocalData()) {
        if (TDatabase* db = daThread().localData().value(chave))
            return *db;
    }
    QMutexLocker l(&registro().mutex);
    if (TDatabase* db = registro().globais.value(chave))
        return *db;
    throw EDatabaseError(QStringLiteral("Banco de dados \"%1\" não encontrado").arg(nome));
}
} // namespace Databases
