#pragma once
// The subcommands of orvel-diag. Each one parses its own options and reads and writes only through
// the Terminal it is given, so it can be driven from a test as from a shell.

#include <QStringList>
#include <QTextStream>

#include <istream>

// Exit codes shared by every subcommand.
enum CodigoSaida { csSucesso = 0, csFalha = 1, csUsoIncorreto = 2 };

struct Terminal {
    std::istream& entrada;
    QTextStream& saida;
    QTextStream& erro;
};

struct Subcomando {
    const char* nome;
    const char* resumo;
    int (*executar)(const QStringList& argumentos, Terminal& terminal);
    void (*ajuda)(QTextStream& saida);
};

int executaBalanca(const QStringList& argumentos, Terminal& terminal);
void ajudaBalanca(QTextStream& saida);

int executaZpl(const QStringList& argumentos, Terminal& terminal);
void ajudaZpl(QTextStream& saida);

int executaImpressora(const QStringList& argumentos, Terminal& terminal);
void ajudaImpressora(QTextStream& saida);

int executaPortas(const QStringList& argumentos, Terminal& terminal);
void ajudaPortas(QTextStream& saida);

int executaLeitura(const QStringList& argumentos, Terminal& terminal);
void ajudaLeitura(QTextStream& saida);

int executaPlc(const QStringList& argumentos, Terminal& terminal);
void ajudaPlc(QTextStream& saida);

int executaCaixa(const QStringList& argumentos, Terminal& terminal);
void ajudaCaixa(QTextStream& saida);
