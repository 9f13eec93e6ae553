#pragma once
// orvel-host: the program that carries the module. It keeps its own database connection and
// session, loads liborvel_producao.so from its own folder and calls the three exports in the
// order the module requires.

#include <QMainWindow>
#include <QString>

struct pg_conn;

struct TOpcoesHost {
    QString Conninfo;
    int Idioma = 1;
    int Empresa = 1;
    bool AbrirEstacao = false;
    bool Modal = false;
    bool SemTela = false;
    QString Captura;        // screenshot of the station window, written before quitting
    double SairApos = -1;   // seconds; < 0 = run until closed
    QString Linha;          // production line id to choose on the station window
    QString Data;           // production date dd/mm/yyyy
    bool Iniciar = false;   // press the start button
    QString TabelaErros;    // print the error table report from its preview to this PDF file
    bool TabelaErrosPreview = false; // leave the error table's preview open (for --screenshot)
};

class TModuloCarregado {
public:
    using FDBSync = void (*)(void*, void*, void*);
    using FEx = void (*)(void*, bool);
    using FLibExit = void (*)();

    // Loads the module from the given folder; throws std::runtime_error with dlerror's text.
    explicit TModuloCarregado(const QString& pasta);
    ~TModuloCarregado(); // LibExit, then unload

    FDBSync DBSync = nullptr;
    FEx Ex_F_ProducaoAutomatizada = nullptr;
    FLibExit LibExit = nullptr;

private:
    void* FBiblioteca = nullptr;
};

class THost : public QMainWindow {
    Q_OBJECT
public:
    THost(const TOpcoesHost& opcoes, pg_conn* conexao, TModuloCarregado& modulo);
    // Writes the session rows and synchronises the module; then opens the station.
    void AbreEstacao(bool modal);
    void AplicaAutomacao();   // --linha, --data, --iniciar, then the error table, on the open station
    void CapturaEstacao();    // --screenshot: the error table's preview when it is open, else the station
    bool CapturaFalhou() const { return FCapturaFalhou; } // the screenshot could not be saved

private:
    void EscreveSessao();
    // --tabela-erros, --tabela-erros-preview: the station's "Imprimir tabela de erros" button, then
    // the preview's print button (to the PDF file) and its exit button.
    void AbreTabelaErros();
    void ConduzPreview();
    TOpcoesHost FOpcoes;
    bool FCapturaFalhou = false;
    pg_conn* FConexao;
    TModuloCarregado& FModulo;
};
