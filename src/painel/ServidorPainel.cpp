#include "ServidorPainel.h"

#include "BancoPainel.h"
#include "CentralEventos.h"
#include "DesenhosEtiquetas.h"
#include "RenderizadorZpl.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <httplib.h>

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcPainel)

namespace {
using namespace std::chrono_literals;

// Only the program's own scripts, styles, pictures and connections; nothing inline.
const char* kPoliticaConteudo = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
const char* kCookieToken = "orvel_painel_token";
// A stream with nothing to say writes a comment this often, so a vanished browser is noticed
// (the write fails) and proxies keep the connection.
constexpr auto IntervaloComentario = 15s;
constexpr std::size_t LoteFluxo = 500;
constexpr std::size_t EtiquetasEmMemoria = 64;
// Each drawing holds a few canvases of several MB; two keep up with a plant's 20 boxes a second.
constexpr int DesenhosSimultaneos = 2;
// The weights plot reads every box of the day, and every open page asks for it after boxes arrive:
// they all share one reading, read again once new boxes came and it is this old, or at least this
// often (a changed order limit).
constexpr auto IdadeProdutos = 5s;
constexpr auto IdadeMaximaProdutos = 60s;

// Workers for the connections, with a bounded queue: when it is full, the accepting thread waits,
// and further connections wait in the system's accept queue.
class TFilaLimitada : public httplib::TaskQueue {
public:
    TFilaLimitada(int trabalhadores, int fila) : FFila(std::size_t(std::max(fila, 1))) {
        for (int i = 0; i < trabalhadores; ++i)
            FThreads.emplace_back([this] { Trabalha(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> t(FMutex);
        FEspaco.wait(t, [this] { return FTarefas.size() < FFila || FFim; });
        if (FFim)
            return;
        FTarefas.push_back(std::move(fn));
        FTem.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> t(FMutex);
            FFim = true;
        }
        FTem.notify_all();
        FEspaco.notify_all();
        for (auto& th : FThreads)
            th.join();
    }

private:
    void Trabalha() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> t(FMutex);
                FTem.wait(t, [this] { return !FTarefas.empty() || FFim; });
                if (FTarefas.empty())
                    return;
                fn = std::move(FTarefas.front());
                FTarefas.pop_front();
            }
            FEspaco.notify_one();
            fn();
        }
    }
    const std::size_t FFila;
    std::mutex FMutex;
    std::condition_variable FTem, FEspaco;
    std::list<std::function<void()>> FTarefas;
    bool FFim = false;
    std::vector<std::thread> FThreads;
};

bool IguaisTempoConstante(const std::string& a, const std::string& b) {
    unsigned char d = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return d == 0;
}

std::string CookieToken(const httplib::Request& req) {
    const std::string cookies = req.get_header_value("Cookie");
    std::size_t i = 0;
    while (i < cookies.size()) {
        std::size_t fim = cookies.find(';', i);
        if (fim == std::string::npos)
            fim = cookies.size();
        std::string par = cookies.substr(i, fim - i);
        const auto inicio = par.find_first_not_of(' ');
        par = inicio == std::string::npos ? std::string() : par.substr(inicio);
        const std::string chave = std::string(kCookieToken) + "=";
        if (par.compare(0, chave.size(), chave) == 0)
            return par.substr(chave.size());
        i = fim + 1;
    }
    return {};
}

// A whole non-negative decimal number that fits in 63 bits.
bool Numero(const std::string& s, std::int64_t& v) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    v = std::stoll(s);
    return true;
}

std::string Recurso(const QString& nome) {
    QFile f(QStringLiteral(":/painel/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("recurso do painel ausente: %s", qPrintable(nome));
    const QByteArray b = f.readAll();
    return std::string(b.constData(), std::size_t(b.size()));
}

// One SSE field per line: a JSON text may hold line breaks between its elements (json_agg puts
// them there), and the browser joins the lines of one event back with them.
std::string CampoDados(const std::string& json) {
    std::string r;
    r.reserve(json.size() + 16);
    std::size_t i = 0;
    for (;;) {
        const std::size_t fim = json.find('\n', i);
        r += "data: ";
        r.append(json, i, fim == std::string::npos ? std::string::npos : fim - i);
        r += '\n';
        if (fim == std::string::npos)
            return r;
        i = fim + 1;
    }
}

void Texto(httplib::Response& res, int status, const std::string& texto) {
    res.status = status;
    res.set_content(texto + "\n", "text/plain; charset=utf-8");
}

} // namespace

bool EnderecoLocal(const std::string& endereco) {
    if (endereco == "localhost" || endereco == "::1")
        return true;
    in_addr a{};
    if (inet_pton(AF_INET, endereco.c_str(), &a) == 1)
        return (ntohl(a.s_addr) >> 24) == 127;
    return false;
}

struct TServidorPainel::TImpl {
    TOpcoesPainel o;
    httplib::Server svr;
    TCentralEventos central;
    TReservaPainel reserva;
    std::atomic<int> fluxos{0};
    int porta = 0;
    std::map<std::string, std::pair<std::string, std::string>> arquivos; // path -> (type, content)

    TDesenhosEtiquetas etiquetas;

    // Held while the weights are read, so requests at the same moment wait for one reading.
    std::mutex mutexProdutos; // guards produtos and its time
    std::shared_ptr<const std::string> produtos;
    std::chrono::steady_clock::time_point produtosLidos;
    std::int64_t produtosCaixas = -1; // today's boxes when they were read

    explicit TImpl(TOpcoesPainel op)
        : o(std::move(op)), central(o.conninfo), reserva(o.conninfo, o.conexoesBanco),
          etiquetas([this](const TDesenhosEtiquetas::TChave& c) { return DesenhaEtiqueta(c.first, c.second); },
                    EtiquetasEmMemoria, DesenhosSimultaneos) {}

    // The label's picture as printed, or `largura` pixels wide (0: as printed); nullptr when there
    // is no such label.
    std::shared_ptr<const std::string> DesenhaEtiqueta(std::int64_t id, int largura);
    std::shared_ptr<const std::string> Produtos();
    std::string Graficos();
    void Rotas();
    void Fluxo(const httplib::Request& req, httplib::Response& res);
};

std::shared_ptr<const std::string> TServidorPainel::TImpl::DesenhaEtiqueta(std::int64_t id, int largura) {
    QByteArray zpl;
    int pontos = 8;
    {
        auto c = reserva.Empresta();
        if (!ConsultasPainel::Etiqueta(*c, id, zpl, pontos))
            return nullptr;
    }
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = (pontos == 12 || pontos == 24) ? pontos : 8;
    const TEtiquetasDesenhadas d = TRenderizadorZpl(opcoes).Renderiza(zpl);
    if (d.etiquetas.isEmpty())
        return nullptr;
    QImage imagem = d.etiquetas.first();
    // A tile shows a small picture: a page decodes it several times a second on a busy plant.
    if (largura > 0 && largura < imagem.width())
        imagem = imagem.scaledToWidth(largura, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    imagem.save(&b, "PNG");
    return std::make_shared<const std::string>(png.constData(), std::size_t(png.size()));
}

std::shared_ptr<const std::string> TServidorPainel::TImpl::Produtos() {
    std::lock_guard<std::mutex> t(mutexProdutos);
    const auto idade = std::chrono::steady_clock::now() - produtosLidos;
    const std::int64_t caixas = central.CaixasHoje();
    if (!produtos || idade >= IdadeMaximaProdutos || (idade >= IdadeProdutos && caixas != produtosCaixas)) {
        auto c = reserva.Empresta();
        produtos = std::make_shared<const std::string>(ConsultasPainel::Produtos(*c));
        produtosLidos = std::chrono::steady_clock::now();
        produtosCaixas = caixas;
    }
    return produtos;
}

std::string TServidorPainel::TImpl::Graficos() {
    const auto contagens = central.Contagens();
    if (!contagens) {
        // Before the listener's first snapshot: everything from the database.
        auto c = reserva.Empresta();
        return ConsultasPainel::Graficos(*c);
    }
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(*contagens)).object();
    o.insert(QStringLiteral("produtos"), QJsonDocument::fromJson(QByteArray::fromStdString(*Produtos())).array());
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

void TServidorPainel::TImpl::Fluxo(const httplib::Request& req, httplib::Response& res) {
    std::int64_t depois = 0;
    if (req.has_header("Last-Event-ID")) {
        if (!Numero(req.get_header_value("Last-Event-ID"), depois))
            return Texto(res, 400, "Last-Event-ID deve ser o número de um evento.");
    } else if (req.has_param("desde")) {
        if (!Numero(req.get_param_value("desde"), depois))
            return Texto(res, 400, "desde deve ser o número de um evento.");
    } else {
        // Live from now on.
        depois = central.Ultimo();
        if (depois == 0) {
            auto c = reserva.Empresta();
            depois = ConsultasPainel::UltimoEvento(*c);
        }
    }
    const bool comLinhas = req.get_param_value("linhas") == "1";
    if (fluxos.fetch_add(1) >= o.maximoFluxos) {
        --fluxos;
        res.set_header("Retry-After", "5");
        return Texto(res, 503, "Fluxos de eventos demais abertos; tente de novo em instantes.");
    }
    struct TEstado {
        std::int64_t depois;
        std::uint64_t versao = 0;
        bool primeiro = true;
        std::chrono::steady_clock::time_point escrito = std::chrono::steady_clock::now();
    };
    auto estado = std::make_shared<TEstado>(TEstado{depois});
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream; charset=utf-8",
        [this, estado, comLinhas](std::size_t, httplib::DataSink& sink) {
            std::string saida;
            if (estado->primeiro) {
                saida = "retry: 1000\n\n";
                estado->primeiro = false;
            }
            // Waits at most 1 s at a time, so a server that stops is not held by a stream.
            central.Espera(estado->depois, comLinhas ? estado->versao : UINT64_MAX, 1s);
            if (comLinhas) {
                const auto [versao, linhas] = central.Linhas(estado->versao, 0ms);
                if (versao > estado->versao && linhas) {
                    saida += "event: linhas\n" + CampoDados(*linhas) + "\n";
                    estado->versao = versao;
                }
            }
            auto eventos = central.Depois(estado->depois, 0ms, LoteFluxo);
            if (!eventos) {
                // Older than memory: read from the database, a batch at a time.
                try {
                    auto c = reserva.Empresta();
                    eventos = ConsultasPainel::Eventos(*c, estado->depois, int(LoteFluxo));
                } catch (const std::exception& e) {
                    qCWarning(lcPainel) << "fluxo de eventos:" << e.what();
                    return false;
                }
            }
            for (const TEventoPainel& e : *eventos) {
                saida += "id: " + std::to_string(e.id) + "\n" + CampoDados(e.json) + "\n";
                estado->depois = e.id;
            }
            const auto agora = std::chrono::steady_clock::now();
            if (saida.empty() && agora - estado->escrito >= IntervaloComentario)
                saida = ":\n\n";
            if (!saida.empty()) {
                if (!sink.write(saida.data(), saida.size()))
                    return false;
                estado->escrito = agora;
            }
            return !central.Parando();
        },
        [this](bool) { --fluxos; });
}

void TServidorPainel::TImpl::Rotas() {
    arquivos["/"] = {"text/html; charset=utf-8", Recurso(QStringLiteral("index.html"))};
    arquivos["/painel.js"] = {"text/javascript; charset=utf-8", Recurso(QStringLiteral("painel.js"))};
    arquivos["/painel.css"] = {"text/css; charset=utf-8", Recurso(QStringLiteral("painel.css"))};
    arquivos["/chart.umd.js"] = {"text/javascript; charset=utf-8", Recurso(QStringLiteral("chart.umd.js"))};

    svr.set_default_headers({{"Content-Security-Policy", kPoliticaConteudo},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"X-Frame-Options", "DENY"}});
    svr.new_task_queue = [this] { return new TFilaLimitada(o.trabalhadores, o.filaMaxima); };
    svr.set_read_timeout(5, 0);
    svr.set_write_timeout(5, 0);
    // A connection kept alive holds its worker while it waits for the next request: a page asks
    // again every few seconds, so a longer wait would keep a worker per page busy doing nothing.
    svr.set_keep_alive_timeout(1);
    svr.set_keep_alive_max_count(100);
    svr.set_payload_max_length(16 * 1024);

    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            Texto(res, 405, "Só leitura: este painel aceita apenas GET.");
            return httplib::Server::HandlerResponse::Handled;
        }
        // An event stream is never compressed: the compressor would hold each event back until
        // its buffer fills. The library compresses by the request's Accept-Encoding, which is ours
        // to change before routing (the request object is the server's own, not a constant).
        if (req.path == "/api/eventos")
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        if (o.token.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        std::string dado;
        const std::string autorizacao = req.get_header_value("Authorization");
        if (autorizacao.rfind("Bearer ", 0) == 0)
            dado = autorizacao.substr(7);
        else if (req.has_param("token"))
            dado = req.get_param_value("token");
        else
            dado = CookieToken(req);
        if (!IguaisTempoConstante(dado, o.token)) {
            res.set_header("WWW-Authenticate", "Bearer");
            Texto(res, 401, "Token ausente ou inválido: informe-o em Authorization: Bearer TOKEN ou em ?token=TOKEN.");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page and its requests carry it from then on in a cookie no script can read.
        if (req.has_param("token") && req.path == "/")
            res.set_header("Set-Cookie", std::string(kCookieToken) + "=" + o.token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (const auto& [caminho, arquivo] : arquivos) {
        svr.Get(caminho, [this, c = caminho](const httplib::Request&, httplib::Response& res) {
            const auto& a = arquivos.at(c);
            res.set_header("Cache-Control", "no-cache");
            res.set_content(a.second, a.first.c_str());
        });
    }
    svr.Get("/api/linhas", [this](const httplib::Request&, httplib::Response& res) {
        auto linhas = central.Linhas(0, 0ms).second;
        if (!linhas) {
            auto c = reserva.Empresta();
            linhas = std::make_shared<const std::string>(ConsultasPainel::Linhas(*c));
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(*linhas, "application/json; charset=utf-8");
    });
    svr.Get("/api/eventos", [this](const httplib::Request& req, httplib::Response& res) { Fluxo(req, res); });
    svr.Get("/api/graficos", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(Graficos(), "application/json; charset=utf-8");
    });
    svr.Get("/api/caixa", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string termo = req.get_param_value("numero");
        if (termo.empty() || termo.size() > 40)
            return Texto(res, 400, "Informe o número da caixa ou da pré-etiqueta em ?numero= (até 40 caracteres).");
        auto c = reserva.Empresta();
        const std::string r = ConsultasPainel::Caixa(*c, termo);
        res.set_header("Cache-Control", "no-store");
        if (r == "null")
            res.status = 404;
        res.set_content(r == "null" ? std::string("{\"erro\":\"Caixa não encontrada.\"}") : r,
                        "application/json; charset=utf-8");
    });
    svr.Get(R"(/etiqueta/(\d{1,18})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        std::int64_t id = 0, largura = 0;
        if (!Numero(req.matches[1], id))
            return Texto(res, 400, "Número de etiqueta inválido.");
        if (req.has_param("largura") &&
            (!Numero(req.get_param_value("largura"), largura) || largura < 16 || largura > 4000))
            return Texto(res, 400, "largura deve ser um número de pixels entre 16 e 4000.");
        const auto png = etiquetas.Figura({id, int(largura)});
        if (!png)
            return Texto(res, 404, "Etiqueta não encontrada.");
        // A label sent never changes.
        res.set_header("Cache-Control", "max-age=86400, immutable");
        res.set_content(*png, "image/png");
    });

    svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string m = "erro";
        int status = 500;
        try {
            std::rethrow_exception(ep);
        } catch (const EBancoPainel& e) {
            m = std::string("Banco de dados indisponível: ") + e.what();
            status = 503;
        } catch (const std::exception& e) {
            m = std::string("Erro interno: ") + e.what();
        }
        qCWarning(lcPainel) << req.path.c_str() << m.c_str();
        Texto(res, status, m);
    });
    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        if (res.status == 404)
            Texto(res, 404, "Não encontrado.");
        else if (res.status == 400)
            Texto(res, 400, "Requisição inválida.");
        else if (res.status == 413)
            Texto(res, 413, "Requisição grande demais.");
        else
            Texto(res, res.status, "Erro " + std::to_string(res.status) + ".");
    });
}

TServidorPainel::TServidorPainel(TOpcoesPainel opcoes) : F(std::make_unique<TImpl>(std::move(opcoes))) {
    F->Rotas();
}

TServidorPainel::~TServidorPainel() { Para(); }

bool TServidorPainel::Liga(std::string& erro) {
    if (!EnderecoLocal(F->o.endereco) && F->o.token.empty()) {
        erro = "o painel escuta em " + F->o.endereco +
               ", além do próprio computador: defina o token (ORVEL_PAINEL_TOKEN) que toda requisição deve trazer";
        return false;
    }
    const bool ok = F->o.porta == 0 ? (F->porta = F->svr.bind_to_any_port(F->o.endereco)) > 0
                                    : F->svr.bind_to_port(F->o.endereco, F->porta = F->o.porta);
    if (!ok) {
        erro = "não foi possível escutar em " + F->o.endereco + ":" + std::to_string(F->o.porta);
        return false;
    }
    F->central.Inicia();
    return true;
}

int TServidorPainel::Porta() const { return F->porta; }

void TServidorPainel::Executa() { F->svr.listen_after_bind(); }

void TServidorPainel::Para() {
    F->central.Para();
    F->svr.stop();
}
