/*
 * Hosts the production module: loads the library, keeps its own database session, and drives the
 * station window for unattended runs. The required order of calls is session rows, then DBSync on
 * the host's connection, then the station export. The automation methods find the station's
 * widgets by object name among visible top-level windows and click or set them as an operator
 * would.
 */
#include "Host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QMenuBar>
#include <QLabel>
#include <QWidget>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <stdexcept>

TModuloCarregado::TModuloCarregado(const QString& pasta) {
    const QByteArray caminho = QDir(pasta).filePath(QStringLiteral("liborvel_producao.so")).toLocal8Bit();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here instead of at the
    // first call.
    FBiblioteca = dlopen(caminho.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FBiblioteca)
        throw std::runtime_error(dlerror());
    DBSync = reinterpret_cast<FDBSync>(dlsym(FBiblioteca, "DBSync"));
    Ex_F_ProducaoAutomatizada = reinterpret_cast<FEx>(dlsym(FBiblioteca, "Ex_F_ProducaoAutomatizada"));
    LibExit = reinterpret_cast<FLibExit>(dlsym(FBiblioteca, "LibExit"));
    // The library is refused if any one of the three exports is missing.
    if (!DBSync || !Ex_F_ProducaoAutomatizada || !LibExit)
        throw std::runtime_error("liborvel_producao.so lacks one of its exports");
}

TModuloCarregado::~TModuloCarregado() {
    // LibExit runs before dlclose so the module's threads and queued calls finish while its code
    // is still mapped.
    if (LibExit)
        LibExit();
    dlclose(FBiblioteca);
}

THost::THost(const TOpcoesHost& opcoes, pg_conn* conexao, TModuloCarregado& modulo)
    : FOpcoes(opcoes), FConexao(conexao), FModulo(modulo) {
    setWindowTitle(QStringLiteral("ORVEL"));
    auto* menu = menuBar()->addMenu(QStringLiteral("&Produção"));
    menu->addAction(QStringLiteral("Produção &Automatizada"), this, [this] { AbreEstacao(false); });
    menu->addAction(QStringLiteral("Produção Automatizada (&modal)"), this, [this] { AbreEstacao(true); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Sair"), qApp, &QApplication::closeAllWindows);
    setCentralWidget(new QLabel(QStringLiteral("Empresa %1").arg(opcoes.Empresa), this));
    resize(640, 400);
}

void THost::EscreveSessao() {
    // The module reads and deletes these rows on every DBSync, so they are written each time.
    const QByteArray idioma = QByteArray::number(FOpcoes.Idioma);
    const QByteArray empresa = QByteArray::number(FOpcoes.Empresa);
    const char* sql = "insert into orvel.orvel_session (name, c_value, n_value) values ($1, $2, $3)";
    struct {
        const char* nome;
        QByteArray valor;
        const char* ordem;
    } linhas[] = {{"*BDE*LANGUAGE", idioma, "1"}, {"*BDE*DEFAULT COMPANY", empresa, "2"}};
    for (const auto& l : linhas) {
        const char* p[3] = {l.nome, l.valor.constData(), l.ordem};
        // Parameters are sent as text with no declared types, so the server infers them from the
        // insert.
        PGresult* r = PQexecParams(FConexao, sql, 3, nullptr, p, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString erro = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        // The first failing row throws; a row already inserted before it stays written.
        if (!ok)
            throw std::runtime_error(("could not write the session rows: " + erro).toStdString());
    }
}

void THost::AbreEstacao(bool modal) {
    EscreveSessao();
    // The module adopts this very connection, so it reads the session rows just written.
    FModulo.DBSync(nullptr, FConexao, nullptr);
    FModulo.Ex_F_ProducaoAutomatizada(nullptr, modal);
}

namespace {
// Only visible windows count, so a hidden or closed window with the same name is ignored.
QWidget* JanelaVisivel(const char* nome) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(nome) && w->isVisible())
            return w;
    return nullptr;
}
QWidget* JanelaEstacao() { return JanelaVisivel("F_ProducaoAutomatizada"); }
} // namespace

void THost::AplicaAutomacao() {
    QWidget* estacao = JanelaEstacao();
    if (!estacao)
        return;
    // The station is driven through its own controls, as an operator would.
    if (!FOpcoes.Linha.isEmpty()) {
        if (auto* linha = estacao->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"))) {
            // The option text is compared as a number; a value that does not parse becomes 0.
            const int i = linha->findData(FOpcoes.Linha.toDouble());
            if (i < 0)
                qWarning("orvel-host: line %s is not offered on the station", qPrintable(FOpcoes.Linha));
            else
                linha->setCurrentIndex(i);
        }
    }
    if (!FOpcoes.Data.isEmpty()) {
        // main has already validated the date, so the parse here cannot give an invalid date.
        if (auto* data = estacao->findChild<QDateEdit*>(QStringLiteral("cxDateEdit1")))
            data->setDate(QDate::fromString(FOpcoes.Data, QStringLiteral("dd/MM/yyyy")));
    }
    // The start button is clicked last, after the line and date have been set.
    if (FOpcoes.Iniciar) {
        if (auto* botao = estacao->findChild<QAbstractButton*>(QStringLiteral("btnInicio")))
            botao->click();
        else
            qWarning("orvel-host: the station has no start button");
    }
    // Deferred to the event loop so that AplicaAutomacao returns before the report's modal preview
    // starts.
    if (!FOpcoes.TabelaErros.isEmpty() || FOpcoes.TabelaErrosPreview)
        QTimer::singleShot(0, this, [this] { AbreTabelaErros(); });
}

void THost::AbreTabelaErros() {
    QWidget* estacao = JanelaEstacao();
    auto* botao = estacao ? estacao->findChild<QAbstractButton*>(QStringLiteral("btnTabelaErros")) : nullptr;
    if (!botao) {
        qWarning("orvel-host: the station has no error table button");
        return;
    }
    // The old file is removed so the size check below reflects only this run.
    if (!FOpcoes.TabelaErros.isEmpty())
        QFile::remove(FOpcoes.TabelaErros); // what is there afterwards was printed now
    // The preview is modal: the click returns when it closes, so what is done in it is driven from
    // a timer that waits for it to show.
    QTimer espera;
    // The button click blocks inside the preview's modal loop, so a 20 ms timer polls within that
    // loop. It stops at the first sighting, which makes ConduzPreview run once.
    connect(&espera, &QTimer::timeout, this, [this, &espera] {
        if (!JanelaVisivel("F_Preview"))
            return;
        espera.stop();
        ConduzPreview();
    });
    espera.start(20);
    // The click returns only when the preview closes.
    botao->click();

    if (FOpcoes.TabelaErros.isEmpty())
        return;
    // A missing file reports size 0, so it counts as not printed.
    const bool impresso = QFileInfo(FOpcoes.TabelaErros).size() > 0;
    if (!impresso)
        qWarning("orvel-host: the error table was not printed to %s", qPrintable(FOpcoes.TabelaErros));
    // Without a person and without a time to quit, printing the table was the whole job.
    if (FOpcoes.SemTela && FOpcoes.SairApos < 0 && !FOpcoes.TabelaErrosPreview) {
        QApplication::closeAllWindows();
        QCoreApplication::exit(impresso ? 0 : 1);
    }
}

void THost::ConduzPreview() {
    QWidget* preview = JanelaVisivel("F_Preview");
    if (!preview)
        return;
    if (!FOpcoes.TabelaErros.isEmpty()) {
        // The target path goes to the preview as a property before its print button is clicked.
        preview->setProperty("ArquivoImpressao", QFileInfo(FOpcoes.TabelaErros).absoluteFilePath());
        if (auto* imprime = preview->findChild<QAbstractButton*>(QStringLiteral("B_Imprime")))
            imprime->click();
        else
            qWarning("orvel-host: the preview has no print button");
    }
    // When the preview is left open, the click in AbreTabelaErros stays blocked until someone
    // closes it.
    if (FOpcoes.TabelaErrosPreview)
        return;
    if (auto* sair = preview->findChild<QAbstractButton*>(QStringLiteral("B_Sair")))
        sair->click();
}

void THost::CapturaEstacao() {
    if (FOpcoes.Captura.isEmpty())
        return;
    // The capture prefers the open preview, then the station, then the host window.
    QWidget* alvo = JanelaVisivel("F_Preview");
    if (!alvo)
        alvo = JanelaEstacao();
    if (!alvo)
        alvo = this;
    if (!alvo->grab().save(FOpcoes.Captura)) {
        qWarning("orvel-host: could not save the screenshot to %s", qPrintable(FOpcoes.Captura));
        // main turns this flag into exit status 1.
        FCapturaFalhou = true;
    }
}
