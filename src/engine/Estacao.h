#pragma once
// What the engine sees of the station window, and how the window creates an engine. The engine
// never links widgets: it reaches the window only through IEstacao, which the window implements
// and tests implement without widgets.

#include "CaixasPostais.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

// A copy of the current row of one of the window's queries, fields by name (case-insensitive).
// A copy, so the engine thread never touches the window's query objects.
class TRegistro {
public:
    void Define(const QString& campo, const QVariant& valor) { FCampos.insert(campo.toUpper(), valor); }
    bool Contem(const QString& campo) const { return FCampos.contains(campo.toUpper()); }
    // Null (an invalid QVariant) when the field is absent or the row was empty.
    QVariant Valor(const QString& campo) const { return FCampos.value(campo.toUpper()); }
    bool Vazio() const { return FCampos.isEmpty(); }
    int Quantidade() const { return int(FCampos.size()); }

private:
    QHash<QString, QVariant> FCampos;
};

class IMotorProducao;

class IEstacao {
public:
    virtual ~IEstacao() = default;

    // Thread-safe; the mailboxes outlive the window while an engine still holds them.
    virtual std::shared_ptr<TCaixasPostais> CaixasPostais() = 0;

    // Copies of the current rows (thread-safe). They do not move while an engine runs, because
    // the line picker and the date are disabled then.
    virtual TRegistro LinhaEmpresa() = 0;              // Q_Empresa
    virtual TRegistro LinhaParametros() = 0;           // Q_Parametros
    virtual TRegistro LinhaParametrosProducao() = 0;   // Q_ParametrosProducao
    virtual TRegistro LinhaProcesso() = 0;             // Q_Processo
    virtual QString NomeEstacaoTrabalho() = 0;         // edtestacao
    // First row of the user's active automated lines of one supplier ("Aplipack", "Torfresma",
    // "WR Automação"): Q_ValidaTodasLinhas<supplier>. Empty when the user has none.
    virtual TRegistro LinhaTodasLinhas(const QString& fornecedor) = 0;

    // Status line; from any thread, queued to the user-interface thread, never waits.
    virtual void DefineStatus(const QString& texto) = 0;
    // Monitor log line; from any thread, in call order.
    virtual void Monitoragem(const QString& FMsg) = 0;
    virtual void LimpaMonitoragem() = 0;
    // Refresh of the event grid, queued to the user-interface thread.
    virtual void SolicitaAtualizacao() = 0;
    // 1 = start, anything else = stop. On the user-interface thread it runs at once; from another
    // thread it is queued.
    virtual void ControlaProcesso(std::int16_t modo) = 0;

    virtual void DefineErroThread(bool erro) = 0;      // vErroThread
    virtual bool ErroThread() = 0;
    virtual bool ReiniciaAutomaticamente() = 0;        // state of cbReiniciaThread
    virtual void DefineReiniciaThread(bool reinicia) = 0; // vReiniciaThread
    virtual void DefineCodigoSIF(std::int32_t codigo) = 0;
    virtual std::int32_t CodigoSIF() = 0;
    virtual std::int32_t CodControleConexao() = 0;

    // The engine has ended (termination notice). From any thread; never waits. The engine may be
    // gone by the time the window handles it: the pointer is only compared, never followed.
    virtual void NotificaTermino(const IMotorProducao* motor) = 0;
};

// The engine as the window drives it. Shared ownership: the running thread keeps itself alive and
// the window drops its reference on the termination notice, so the window never follows a
// pointer to an engine that has freed itself.
class IMotorProducao {
public:
    virtual ~IMotorProducao() = default;
    // Unique for the life of the process: a notice names its engine by this, because an engine's
    // address may be taken by a newer one once it has been freed.
    std::uint64_t Identificador() const { return FIdentificador; }
    virtual QString Esteira() const = 0;                 // vEsteira: supplier of the line's equipment
    virtual void LimpaVariaveis() = 0;                   // per-box fields of the engine
    virtual void DefineUtilizaRendimento(double valor) = 0;
    virtual void DefineIdioma(double idioma) = 0;
    virtual bool Iniciado() const = 0;
    virtual void Inicia() = 0;
    virtual bool TerminoSolicitado() const = 0;
    virtual void DesconectarThread() = 0;                // closes the line equipment (UI thread)
    virtual void Terminate() = 0;
    // Writes a value to one of the PLC's write tags ("Asuan" lines: index 98 is the handshake).
    virtual void EscreveTagPLC(int indice, const QString& valor) = 0;

private:
    static std::uint64_t NovoIdentificador();
    const std::uint64_t FIdentificador = NovoIdentificador();
};

// Creates an engine for a station, suspended, on the user-interface thread (device set-up runs
// there). Throws Exception when the engine cannot be created; the window then stays stopped.
using TFabricaMotor = std::function<std::shared_ptr<IMotorProducao>(std::shared_ptr<IEstacao> estacao)>;

// The factory the start button uses; until an engine is installed it refuses with a message.
TFabricaMotor FabricaMotor();
// Install a factory; an empty one restores the default.
void DefineFabricaMotor(TFabricaMotor fabrica);

// Hands the engine a station that may disappear: forwards to the window while it lives and, once
// the window has been destroyed (Desliga), answers with neutral values and drops screen work.
// The mailboxes stay valid either way.
class TVinculoEstacao final : public IEstacao {
public:
    explicit TVinculoEstacao(IEstacao* alvo);
    // Called by the window's destructor; waits for a forwarded call in progress (those never wait
    // for the user-interface thread, so this is short).
    void Desliga();

    std::shared_ptr<TCaixasPostais> CaixasPostais() override;
    TRegistro LinhaEmpresa() override;
    TRegistro LinhaParametros() override;
    TRegistro LinhaParametrosProducao() override;
    TRegistro LinhaProcesso() override;
    QString NomeEstacaoTrabalho() override;
    TRegistro LinhaTodasLinhas(const QString& fornecedor) override;
    void DefineStatus(const QString& texto) override;
    void Monitoragem(const QString& FMsg) override;
    void LimpaMonitoragem() override;
    void SolicitaAtualizacao() override;
    void ControlaProcesso(std::int16_t modo) override;
    void DefineErroThread(bool erro) override;
    bool ErroThread() override;
    bool ReiniciaAutomaticamente() override;
    void DefineReiniciaThread(bool reinicia) override;
    void DefineCodigoSIF(std::int32_t codigo) override;
    std::int32_t CodigoSIF() override;
    std::int32_t CodControleConexao() override;
    void NotificaTermino(const IMotorProducao* motor) override;

private:
    template <class R, class F> R Encaminha(R padrao, F&& f);
    QMutex FMutex; // guards FAlvo: held while a call is forwarded so the window cannot die under it
    IEstacao* FAlvo;
    std::shared_ptr<TCaixasPostais> FCaixas;
};
