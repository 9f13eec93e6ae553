#include "Host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QMenuBar>
#include <QLabel>
#include <QWidget>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <stdexcept>

TModuloCarregado::TModuloCarregado(const QString& pasta) {
    const QByteArray caminho = QDir(pasta).filePath(QStringLiteral("liborvel_producao.so")).toLocal8Bit();
    FBiblioteca = dlopen(caminho.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FBiblioteca)
        throw std::runtime_error(dlerror());
    DBSync = reinterpret_cast<FDBSync>(dlsym(FBiblioteca, "DBSync"));
    Ex_F_ProducaoAutomatizada = reinterpret_cast<FEx>(dlsym(FBiblioteca, "Ex_F_ProducaoAutomatizada"));
    LibExit = reinterpret_cast<FLibExit>(dlsym(FBiblioteca, "LibExit"));
    if (!DBSync || !Ex_F_ProducaoAutomatizada || !LibExit)
        throw std::runtime_error("liborvel_producao.so lacks one of its exports");
}

TModuloCarregado::~TModuloCarregado() {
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
        PGresult* r = PQexecParams(FConexao, sql, 3, nullptr, p, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString erro = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (!ok)
            throw std::runtime_error(("could not write the session rows: " + erro).toStdString());
    }
}

void THost::AbreEstacao(bool modal) {
    EscreveSessao();
    FModulo.DBSync(nullptr, FConexao, nullptr);
    FModulo.Ex_F_ProducaoAutomatizada(nullptr, modal);
}

namespace {
QWidget* JanelaEstacao() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_ProducaoAutomatizada") && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

void THost::AplicaAutomacao() {
    QWidget* estacao = JanelaEstacao();
    if (!estacao)
        return;
    // The station is driven through its own controls, as an operator would.
    if (!FOpcoes.Linha.isEmpty()) {
        if (auto* linha = estacao->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"))) {
            const int i = linha->findData(FOpcoes.Linha.toDouble());
            if (i < 0)
                qWarning("orvel-host: line %s is not offered on the station", qPrintable(FOpcoes.Linha));
            else
                linha->setCurrentIndex(i);
        }
    }
    if (!FOpcoes.Data.isEmpty()) {
        if (auto* data = estacao->findChild<QDateEdit*>(QStringLiteral("cxDateEdit1")))
            data->setDate(QDate::fromString(FOpcoes.Data, QStringLiteral("dd/MM/yyyy")));
    }
    if (FOpcoes.Iniciar) {
        if (auto* botao = estacao->findChild<QAbstractButton*>(QStringLiteral("btnInicio")))
            botao->click();
        else
            qWarning("orvel-host: the station has no start button");
    }
}

void THost::CapturaEstacao() {
    if (FOpcoes.Captura.isEmpty())
        return;
    QWidget* estacao = JanelaEstacao();
    QWidget* alvo = estacao ? estacao : this;
    if (!alvo->grab().save(FOpcoes.Captura))
        qWarning("orvel-host: could not save the screenshot to %s", qPrintable(FOpcoes.Captura));
}
