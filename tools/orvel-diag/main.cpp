// orvel-diag SUBCOMANDO [opções]: checks the station's equipment from a shell.

#include "Subcomandos.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

// New subcommands (ports, live readings, PLC, ZPL) are one more row here.
const Subcomando subcomandos[] = {
    {"caixa", "valida uma leitura como a estação faria e mostra cada decisão (nada é gravado)", executaCaixa,
     ajudaCaixa},
    {"balanca", "interpreta textos de balança, um por linha da entrada padrão", executaBalanca, ajudaBalanca},
    {"leitura", "decompõe uma string de leitura nos campos que o motor usa", executaLeitura, ajudaLeitura},
    {"plc", "lê e escreve tags do CLP pela libWTClient.so", executaPlc, ajudaPlc},
    {"portas", "sonda COM1..COM20 e as portas da estação: existe, ocupada, o que envia", executaPortas, ajudaPortas},
    {"zpl", "gera as etiquetas de um layout ZPL do banco", executaZpl, ajudaZpl},
    {"impressora", "consulta o status (~HS) de uma impressora ZPL em rede", executaImpressora, ajudaImpressora},
};

void ajudaGeral(QTextStream& saida) {
    saida << "uso: orvel-diag SUBCOMANDO [opções]\n"
             "     orvel-diag SUBCOMANDO --help\n\n"
             "subcomandos:\n";
    for (const auto& s : subcomandos)
        saida << "  " << QString::fromUtf8(s.nome).leftJustified(11) << QString::fromUtf8(s.resumo) << '\n';
    for (const auto& s : subcomandos) {
        saida << '\n';
        s.ajuda(saida);
    }
}

// zpl --png and zpl --verifica draw labels with the system's fonts, which need a QGuiApplication;
// the tool never opens a window, so without a platform named it runs on the offscreen one (no
// display needed). Everything else keeps the plain application, which says nothing about displays
// on its own.
std::unique_ptr<QCoreApplication> CriaAplicacao(int& argc, char** argv) {
    const bool zpl = argc >= 2 && std::strcmp(argv[1], "zpl") == 0;
    bool desenha = false;
    for (int i = 2; i < argc; ++i)
        desenha = desenha || std::strcmp(argv[i], "--png") == 0 || std::strcmp(argv[i], "--verifica") == 0;
    if (!zpl || !desenha)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> aplicacao = CriaAplicacao(argc, argv);
    QCoreApplication& app = *aplicacao;
    QTextStream saida(stdout), erro(stderr);
    Terminal terminal{std::cin, saida, erro};

    QStringList argumentos = app.arguments().mid(1);
    if (argumentos.isEmpty()) {
        ajudaGeral(erro);
        return csUsoIncorreto;
    }
    const QString nome = argumentos.takeFirst();
    if (nome == QLatin1String("--help") || nome == QLatin1String("-h")) {
        ajudaGeral(saida);
        return csSucesso;
    }
    for (const auto& s : subcomandos)
        if (nome == QLatin1String(s.nome)) {
            if (argumentos.contains(QLatin1String("--help"))) {
                s.ajuda(saida);
                return csSucesso;
            }
            return s.executar(argumentos, terminal);
        }
    erro << "orvel-diag: subcomando desconhecido: " << nome << " (veja orvel-diag --help)\n";
    return csUsoIncorreto;
}
