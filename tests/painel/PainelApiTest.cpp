// orvel-painel's API as the plant's systems use it: the event stream resumes after a reconnect
// with nothing missed and nothing repeated, also across a lost database connection; the tiles'
// snapshot; the token beyond the loopback; clear answers to bad requests.
#include "BancoDeTeste.h"

#include "../tools/ProcessoSimulador.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <httplib.h>

#include <mutex>
#include <thread>

namespace {

struct EventoSse {
    qint64 id = 0;
    QJsonObject dados;
};

// An open /api/eventos stream, read on a thread of its own.
class FluxoSse {
public:
    FluxoSse(int porta, const httplib::Headers& cabecalhos) : FCliente("127.0.0.1", porta) {
        FCliente.set_read_timeout(30, 0);
        FThread = std::thread([this, cabecalhos] {
            FCliente.Get("/api/eventos", cabecalhos, [this](const char* dados, size_t n) {
                std::lock_guard<std::mutex> t(FMutex);
                FAberto = true;
                FBuffer.append(dados, qsizetype(n));
                Analisa();
                return true;
            });
        });
    }
    ~FluxoSse() {
        FCliente.stop();
        FThread.join();
    }
    QList<EventoSse> Eventos() {
        std::lock_guard<std::mutex> t(FMutex);
        return FEventos;
    }
    // The server has answered (its first bytes came): live events from now on reach this stream.
    bool EsperaAberto() {
        return QTest::qWaitFor([&] {
            std::lock_guard<std::mutex> t(FMutex);
            return FAberto;
        }, 10000);
    }
    bool Espera(int n) {
        return QTest::qWaitFor([&] { return Eventos().size() >= n; }, 10000);
    }

private:
    void Analisa() {
        int fim;
        while ((fim = FBuffer.indexOf("\n\n")) >= 0) {
            const QByteArray bloco = FBuffer.left(fim);
            FBuffer.remove(0, fim + 2);
            EventoSse e;
            bool temDados = false;
            for (const QByteArray& linha : bloco.split('\n')) {
                if (linha.startsWith("id: "))
                    e.id = linha.mid(4).toLongLong();
                else if (linha.startsWith("data: ")) {
                    e.dados = QJsonDocument::fromJson(linha.mid(6)).object();
                    temDados = true;
                } else if (linha.startsWith("event: "))
                    temDados = false, e.id = -1;
            }
            if (temDados && e.id > 0)
                FEventos << e;
        }
    }
    httplib::Client FCliente;
    std::thread FThread;
    std::mutex FMutex;
    QByteArray FBuffer;
    bool FAberto = false;
    QList<EventoSse> FEventos;
};

class PainelApi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BancoDeTeste::Disponivel())
            GTEST_SKIP() << "ORVEL_TEST_PG not set";
        Banco = std::make_unique<BancoDeTeste>(true);
    }
    // Starts the overview on a free port of `endereco`; the port, 0 when it did not start.
    int Inicia(const QString& endereco = QStringLiteral("127.0.0.1"), const QByteArray& token = {}) {
        if (!token.isEmpty())
            qputenv("ORVEL_PAINEL_TOKEN", token);
        Painel.Inicia(QStringLiteral(ORVEL_PAINEL), {QStringLiteral("--db"), Banco->Conninfo(),
                                                      QStringLiteral("--escuta"), endereco + QStringLiteral(":0")});
        qunsetenv("ORVEL_PAINEL_TOKEN");
        Porta = Painel.EsperaPorta(10000);
        // The listener is connected once it says so: events from then on are live.
        if (Porta && !QTest::qWaitFor([&] { return Painel.Erro().contains("escutando os avisos"); }, 10000))
            return 0;
        return Porta;
    }
    QString Evento(const QString& mensagem, int linha = 5) {
        return Banco->Valor(QStringLiteral("insert into orvel_pcp.producao_automatica (id_linha_producao, mensagem_erro) "
                                           "values (%1, '%2') returning id_producao_automatica")
                                .arg(linha)
                                .arg(mensagem));
    }
    QStringList Avisos() {
        return Banco->Linhas(QStringLiteral("select id_aviso_estacao || '|' || id_registro from orvel_pcp.aviso_estacao "
                                            "order by id_aviso_estacao"));
    }
    static QStringList Ids(const QList<EventoSse>& eventos) {
        QStringList r;
        for (const auto& e : eventos)
            r << QStringLiteral("%1|%2").arg(e.id).arg(e.dados.value(QStringLiteral("id_producao_automatica")).toInteger());
        return r;
    }
    std::unique_ptr<BancoDeTeste> Banco;
    ProcessoSimulador Painel;
    int Porta = 0;
};

} // namespace

// A client reads events, goes away, events are committed meanwhile (and one before the overview
// started, from the database), and it comes back with Last-Event-ID: it gets each event once, in
// order, ids and rows matching the announcements.
TEST_F(PainelApi, EventosRetomadosSemPerdaNemRepeticao) {
    Evento(QStringLiteral("ERROR_0005: antes do painel"));
    ASSERT_TRUE(Inicia()) << Painel.Erro().toStdString();
    QList<EventoSse> recebidos;
    {
        FluxoSse fluxo(Porta, {{"Last-Event-ID", "0"}});
        ASSERT_TRUE(fluxo.Espera(1));
        for (int i = 0; i < 3; ++i)
            Evento(i % 2 ? QStringLiteral("ERROR_0009: pesada") : QStringLiteral("Gerado Lote Entrada"));
        ASSERT_TRUE(fluxo.Espera(4));
        recebidos = fluxo.Eventos();
    }
    for (int i = 0; i < 4; ++i)
        Evento(QStringLiteral("Gerado Lote Entrada"));
    {
        FluxoSse fluxo(Porta, {{"Last-Event-ID", std::to_string(recebidos.last().id)}});
        Evento(QStringLiteral("ERROR_0004: depois da volta"));
        ASSERT_TRUE(fluxo.Espera(5));
        recebidos += fluxo.Eventos();
    }
    EXPECT_EQ(Ids(recebidos), Avisos());
    EXPECT_EQ(recebidos.last().dados.value(QStringLiteral("tipo")).toString(), QStringLiteral("recusa"));
    EXPECT_EQ(recebidos.last().dados.value(QStringLiteral("mensagem")).toString(),
              QStringLiteral("ERROR_0004: depois da volta"));
}

// The overview's connections are cut (as a database restart does): it logs in again, listens again
// and catches up, so an open stream still gets every event, once.
TEST_F(PainelApi, ConexaoPerdidaRetomadaPelosIds) {
    ASSERT_TRUE(Inicia()) << Painel.Erro().toStdString();
    FluxoSse fluxo(Porta, {});
    ASSERT_TRUE(fluxo.EsperaAberto());
    Evento(QStringLiteral("Gerado Lote Entrada"));
    ASSERT_TRUE(fluxo.Espera(1));
    Banco->Executa(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                  "where application_name = 'orvel-painel' and datname = current_database()"));
    for (int i = 0; i < 3; ++i)
        Evento(QStringLiteral("ERROR_0008: leve"));
    ASSERT_TRUE(fluxo.Espera(4)) << Painel.Erro().toStdString();
    EXPECT_EQ(Ids(fluxo.Eventos()), Avisos());
    // And it listens again: a later event arrives as well.
    Evento(QStringLiteral("Gerado Lote Entrada"));
    ASSERT_TRUE(fluxo.Espera(5));
    EXPECT_EQ(Ids(fluxo.Eventos()), Avisos());
}

// The tiles' snapshot: one per active automated line, counts of the day, the refusal codes with
// their texts, and a hostile product description carried as the very text it is.
TEST_F(PainelApi, LinhasComContagensECodigos) {
    const QString hostil = QStringLiteral("\"><img src=x onerror=alert(1)><script>alert(2)</script>");
    Banco->Executa(QStringLiteral("update orvel_ven.produto set descricao = '%1' where codigo_produto = '1001'").arg(hostil));
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, peso, id_linha_producao) "
        "select 'CX-77', sequencial_produto, 20.5, 5 from orvel_ven.produto where codigo_produto = '1001'"));
    Banco->Executa(QStringLiteral("insert into orvel_pcp.producao_automatica (id_linha_producao, id_lote_entrada, mensagem_erro) "
                                  "select 5, max(id_lote_entrada), 'Gerado Lote Entrada' from orvel_pcp.lote_entrada"));
    for (const QString& m : {QStringLiteral("ERROR_0005: Caixa já utilizada"), QStringLiteral("ERROR_0005: Caixa já utilizada"),
                             QStringLiteral("ERROR_0009: Peso acima do limite: 45 kg")})
        Evento(m);
    ASSERT_TRUE(Inicia()) << Painel.Erro().toStdString();
    httplib::Client c("127.0.0.1", Porta);
    const auto r = c.Get("/api/linhas");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const QJsonArray linhas = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).array();
    EXPECT_EQ(linhas.size(), Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.linha_producao "
                                                         "where ativa = 1 and utiliza_esteira_automatizada = 1")).toInt());
    QJsonObject l5;
    for (const auto& l : linhas)
        if (l.toObject().value(QStringLiteral("id_linha_producao")).toInt() == 5)
            l5 = l.toObject();
    ASSERT_FALSE(l5.isEmpty());
    EXPECT_EQ(l5.value(QStringLiteral("caixas_hoje")).toInt(), 1);
    EXPECT_EQ(l5.value(QStringLiteral("recusas_hoje")).toInt(), 3);
    EXPECT_DOUBLE_EQ(l5.value(QStringLiteral("taxa_recusa")).toDouble(), 0.75);
    const QJsonArray codigos = l5.value(QStringLiteral("recusas_frequentes")).toArray();
    ASSERT_EQ(codigos.size(), 2);
    EXPECT_EQ(codigos[0].toObject().value(QStringLiteral("codigo")).toString(), QStringLiteral("ERROR_0005"));
    EXPECT_EQ(codigos[0].toObject().value(QStringLiteral("texto")).toString(), QStringLiteral("Caixa já utilizada"));
    EXPECT_EQ(codigos[1].toObject().value(QStringLiteral("texto")).toString(), QStringLiteral("Peso acima do limite"));
    const QJsonObject ultima = l5.value(QStringLiteral("ultima_caixa")).toObject();
    EXPECT_EQ(ultima.value(QStringLiteral("produto")).toString(), hostil);
    EXPECT_EQ(ultima.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("CX-77"));
    EXPECT_EQ(l5.value(QStringLiteral("situacao")).toString(), QStringLiteral("sem_estacao"));
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
}

// Today's counts follow the events committed while the overview runs (kept from the stream, not
// counted again): the tiles and the plots agree with the day's rows counted afresh, a rolled-back
// row counts nothing, and the weights plot counts every weighed box of the day in its classes.
TEST_F(PainelApi, ContagensSeguemOsEventos) {
    Evento(QStringLiteral("Gerado Lote Entrada"));
    Evento(QStringLiteral("ERROR_0005: Caixa já utilizada"));
    ASSERT_TRUE(Inicia()) << Painel.Erro().toStdString();
    for (const auto& [linha, mensagem] : std::initializer_list<std::pair<int, QString>>{
             {3, QStringLiteral("Gerado Lote Entrada")}, {3, QStringLiteral("ERROR_0008: Peso abaixo: 12 kg")},
             {3, QStringLiteral("Gerado Lote Entrada")}, {3, QStringLiteral("ERROR_0009: Peso acima")},
             {3, QStringLiteral("ERROR_0008: Peso abaixo: 11 kg")}, {5, QStringLiteral("ERROR_0008: Peso abaixo")},
             {3, QStringLiteral("Gerado Lote Entrada")}})
        Evento(mensagem, linha);
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, peso, id_linha_producao, id_item_tabela_pcp)"
        " values ('CX-P1', 2, 24.5, 5, 1021), ('CX-P2', 2, 25.5, 5, 1021);"
        "insert into orvel_pcp.producao_automatica (id_linha_producao, id_lote_entrada, mensagem_erro)"
        " select 5, id_lote_entrada, 'Gerado Lote Entrada' from orvel_pcp.lote_entrada where numero_caixa like 'CX-P%'"));
    Banco->Executa(QStringLiteral("begin; insert into orvel_pcp.producao_automatica (id_linha_producao, mensagem_erro)"
                                  " values (3, 'ERROR_0004: desfeita'); rollback"));

    // The day's rows counted afresh, per line: boxes today | refusals | the codes, most frequent first.
    const QStringList esperadas = Banco->Linhas(QStringLiteral(
        "with d as (select id_linha_producao l, mensagem_erro like 'ERROR\\_%' r, substr(mensagem_erro, 1, 10) c"
        "             from orvel_pcp.producao_automatica where data_criacao >= date_trunc('day', localtimestamp(0))),"
        " c as (select l, c, count(*) n from d where r group by 1, 2)"
        " select l.id_linha_producao || '|' || (select count(*) from d where d.l = l.id_linha_producao and not coalesce(r, false))"
        "        || '|' || (select count(*) from d where d.l = l.id_linha_producao and r) || '|' ||"
        "        coalesce((select string_agg(c || '=' || n, ',' order by n desc, c) from c where c.l = l.id_linha_producao), '')"
        "   from orvel_pcp.linha_producao l where ativa = 1 and utiliza_esteira_automatizada = 1 order by 1"));
    httplib::Client c("127.0.0.1", Porta);
    const auto contagens = [&] {
        QStringList r;
        const auto resposta = c.Get("/api/linhas");
        if (!resposta)
            return r;
        for (const auto& v : QJsonDocument::fromJson(QByteArray::fromStdString(resposta->body)).array()) {
            const QJsonObject l = v.toObject();
            QStringList codigos;
            for (const auto& cd : l.value(QStringLiteral("recusas_frequentes")).toArray())
                codigos << QStringLiteral("%1=%2").arg(cd.toObject().value(QStringLiteral("codigo")).toString())
                               .arg(cd.toObject().value(QStringLiteral("quantidade")).toInt());
            r << QStringLiteral("%1|%2|%3|%4").arg(l.value(QStringLiteral("id_linha_producao")).toInteger())
                     .arg(l.value(QStringLiteral("caixas_hoje")).toInt()).arg(l.value(QStringLiteral("recusas_hoje")).toInt())
                     .arg(codigos.join(QLatin1Char(',')));
        }
        r.sort();
        return r;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return contagens() == esperadas; }, 10000))
        << contagens().join(' ').toStdString() << "\n" << esperadas.join(' ').toStdString();

    // The plots' counts are the listener's own snapshot, taken apart from the tiles': they follow
    // the same events, maybe a moment later on a loaded machine.
    std::string corpo;
    QJsonObject g;
    const auto caixasNasFaixas = [&] {
        const auto graficos = c.Get("/api/graficos");
        if (!graficos)
            return 0;
        corpo = graficos->body;
        g = QJsonDocument::fromJson(QByteArray::fromStdString(corpo)).object();
        int n = 0;
        for (const auto& v : g.value(QStringLiteral("faixas")).toArray())
            n += v.toObject().value(QStringLiteral("boas")).toInt() + v.toObject().value(QStringLiteral("recusadas")).toInt();
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return caixasNasFaixas() >= 11; }, 10000)) << corpo;
    QStringList recusas;
    for (const auto& v : g.value(QStringLiteral("recusas")).toArray())
        recusas << QStringLiteral("%1=%2").arg(v.toObject().value(QStringLiteral("codigo")).toString())
                       .arg(v.toObject().value(QStringLiteral("quantidade")).toInt());
    EXPECT_EQ(recusas, (QStringList{QStringLiteral("ERROR_0008=3"), QStringLiteral("ERROR_0005=1"),
                                    QStringLiteral("ERROR_0009=1")}));
    int boas = 0, recusadas = 0;
    for (const auto& v : g.value(QStringLiteral("faixas")).toArray()) {
        boas += v.toObject().value(QStringLiteral("boas")).toInt();
        recusadas += v.toObject().value(QStringLiteral("recusadas")).toInt();
    }
    EXPECT_EQ(boas, 6) << corpo;
    EXPECT_EQ(recusadas, 5);
    // The two weighed boxes of product 2 against item 1021's limits (18 to 32 kg): 20 classes of
    // 0.7 kg from 18, the 24.5 kg box in class 9 and the 25.5 kg one in class 10.
    const QJsonArray produtos = g.value(QStringLiteral("produtos")).toArray();
    ASSERT_EQ(produtos.size(), 1);
    const QJsonObject p = produtos[0].toObject();
    EXPECT_EQ(p.value(QStringLiteral("caixas")).toInt(), 2);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("inicio")).toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("passo")).toDouble(), 0.7);
    QList<int> classes;
    for (const auto& v : p.value(QStringLiteral("classes")).toArray())
        classes << v.toInt();
    QList<int> esperado(21, 0);
    esperado[9] = esperado[10] = 1;
    EXPECT_EQ(classes, esperado);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("media")).toDouble(), 25.0);
}

// Beyond the loopback a token is required to start and on every request, by header, query or the
// cookie the page gets.
TEST_F(PainelApi, TokenForaDoLoopback) {
    EXPECT_EQ(Inicia(QStringLiteral("0.0.0.0")), 0);
    ASSERT_TRUE(Painel.EsperaFim());
    EXPECT_EQ(Painel.CodigoSaida(), 2);
    EXPECT_TRUE(Painel.Erro().contains("ORVEL_PAINEL_TOKEN")) << Painel.Erro().toStdString();

    ProcessoSimulador outro;
    qputenv("ORVEL_PAINEL_TOKEN", "s3gredo-da-planta");
    outro.Inicia(QStringLiteral(ORVEL_PAINEL), {QStringLiteral("--db"), Banco->Conninfo(), QStringLiteral("--escuta"),
                                                 QStringLiteral("0.0.0.0:0")});
    qunsetenv("ORVEL_PAINEL_TOKEN");
    const int porta = outro.EsperaPorta(10000);
    ASSERT_NE(porta, 0) << outro.Erro().toStdString();
    httplib::Client c("127.0.0.1", porta);
    const struct {
        const char* caminho;
        httplib::Headers cabecalhos;
        int status;
    } casos[] = {
        {"/api/linhas", {}, 401},
        {"/", {}, 401},
        {"/api/linhas", {{"Authorization", "Bearer errado"}}, 401},
        {"/api/linhas", {{"Cookie", "orvel_painel_token=s3gredo"}}, 401},
        {"/api/linhas", {{"Authorization", "Bearer s3gredo-da-planta"}}, 200},
        {"/api/linhas?token=s3gredo-da-planta", {}, 200},
        {"/painel.js", {{"Cookie", "a=1; orvel_painel_token=s3gredo-da-planta"}}, 200},
    };
    for (const auto& caso : casos) {
        const auto r = c.Get(caso.caminho, caso.cabecalhos);
        ASSERT_TRUE(r) << caso.caminho;
        EXPECT_EQ(r->status, caso.status) << caso.caminho;
    }
    const auto pagina = c.Get("/?token=s3gredo-da-planta");
    ASSERT_TRUE(pagina);
    EXPECT_NE(pagina->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
}

// Bad requests get a 4xx with a text that says why.
TEST_F(PainelApi, RequisicoesInvalidas) {
    ASSERT_TRUE(Inicia()) << Painel.Erro().toStdString();
    httplib::Client c("127.0.0.1", Porta);
    const struct {
        const char* caminho;
        httplib::Headers cabecalhos;
        int status;
        const char* texto;
    } casos[] = {
        {"/api/caixa", {}, 400, "numero"},
        {"/api/caixa?numero=12345678901234567890123456789012345678901", {}, 400, "40"},
        {"/api/caixa?numero=NAO-EXISTE", {}, 404, "não encontrada"},
        {"/api/eventos", {{"Last-Event-ID", "abc"}}, 400, "Last-Event-ID"},
        {"/api/eventos?desde=-1", {}, 400, "desde"},
        {"/etiqueta/abc.png", {}, 404, "Não encontrado"},
        {"/etiqueta/999999.png", {}, 404, "Etiqueta"},
        {"/etiqueta/1.png?largura=abc", {}, 400, "largura"},
        {"/etiqueta/1.png?largura=5000", {}, 400, "largura"},
        {"/../../etc/passwd", {}, 404, ""},
        {"/nada", {}, 404, "Não encontrado"},
    };
    for (const auto& caso : casos) {
        const auto r = c.Get(caso.caminho, caso.cabecalhos);
        ASSERT_TRUE(r) << caso.caminho;
        EXPECT_EQ(r->status, caso.status) << caso.caminho;
        EXPECT_NE(r->body.find(caso.texto), std::string::npos) << caso.caminho << ": " << r->body;
    }
    const auto post = c.Post("/api/linhas", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}
