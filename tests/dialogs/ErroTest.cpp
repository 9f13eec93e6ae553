// The error dialog against a real database: translation of technical texts, the accounting
// inconsistency path, and errors that arrive while the dialog is open.

#include "ApoioDialogos.h"
#include "BancoDeTeste.h"
#include "Query.h"
#include "U_Erro.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test starts with a seeded translation table, a new TF_Erro and an inspector service, so it
// sees only the messages its own steps produced.
class ErroTest : public TesteComBanco {
  protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        // The base SetUp can skip the test when there is no database, or fail; going on would run
        // SQL on a connection that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only these two rows exist during the test: a literal code, and an anchored pattern whose
        // message has two line feeds, the last one trailing. The expectations below show how the
        // dialog splits and trims those lines.
        Banco->Executa(
            QStringLiteral("delete from orvel.mensagem_erro_padrao;"
                           "insert into orvel.mensagem_erro_padrao (padrao, mensagem, ordem) values"
                           " ('ORA-00001', 'Registro duplicado', 1),"
                           " ('^LINHAS$', 'Primeira linha' || chr(10) || 'Segunda linha' || chr(10), 2)"));
        // A new dialog for each test, so queued errors and sMensagemTecnica from one test never
        // reach the next.
        F_Erro = new TF_Erro;
        Instalado = std::make_unique<ServicoInstalado>(Servico);
    }
    void TearDown() override {
        // This is the reverse of SetUp. The service is uninstalled first, then the dialog is
        // deleted and the pointer cleared so no later code sees a deleted F_Erro, and the base
        // teardown runs last.
        Instalado.reset();
        delete F_Erro;
        F_Erro = nullptr;
        TesteComBanco::TearDown();
    }

    // Registers an inconsistency on the module's own session, as an accounting routine would.
    void Registra(const QString& documento, const QString& descricao) {
        // The query runs through TQuery on the module's session, not through Banco, because the
        // registered inconsistency must be visible to the session that Translate later reads from.
        TQuery q;
        q.SQL << QStringLiteral(
            "select pkg_inconsistencia_contabil.registra_inconsistencia(1, :chave, 'NF', :doc, :descr)");
        // The key is built from the document, e.g. "123" gives "K-123", so the two documents
        // registered by one test get different keys.
        q.ParamByName(QStringLiteral("chave")).SetAsString(QStringLiteral("K-") + documento);
        q.ParamByName(QStringLiteral("doc")).SetAsString(documento);
        q.ParamByName(QStringLiteral("descr")).SetAsString(descricao);
        q.ExecSQL();
    }
    // Counts every row of the table. The accounting tests use it to prove the reset left both
    // tables empty.
    int Conta(const QString& tabela) {
        return Banco->Valor(QStringLiteral("select count(*) from ") + tabela).toInt();
    }

    // Declared before Instalado, which refers to it: Servico is built first and destroyed last.
    ServicoInspetor Servico;
    std::unique_ptr<ServicoInstalado> Instalado;
};

TEST_F(ErroTest, ShowsTheDatabaseWordingAndKeepsTheTechnicalText) {
    const struct {
        QString tecnica;
        QString mostrada;  // Memo1 as shown
        QString textoMemo; // Memo1's text, as its lines read
    } casos[] = {
        {QStringLiteral("ORA-00001"), QStringLiteral("Registro duplicado"),
         QStringLiteral("Registro duplicado\r\n")},
        {QStringLiteral("LINHAS"), QStringLiteral("Primeira linha\nSegunda linha"),
         QStringLiteral("Primeira linha\r\nSegunda linha\r\n")},
        // No pattern: the database returns the technical text itself.
        {QStringLiteral("falha sem tradução 'x'"), QStringLiteral("falha sem tradução 'x'"),
         QStringLiteral("falha sem tradução 'x'\r\n")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tecnica.toStdString());
        // Servico keeps every message across Translate calls, so each case clears it and then
        // expects exactly one.
        Servico.Mensagens.clear();
        F_Erro->Translate(nullptr, Exception(c.tecnica));
        ASSERT_EQ(Servico.Mensagens.size(), 1);
        const TMensagem& m = Servico.Mensagens.first();
        EXPECT_EQ(m.Tipo, TTipoMensagem::Erro);
        EXPECT_EQ(m.Texto, c.mostrada);
        EXPECT_EQ(m.TextoTecnico, c.tecnica);
        // The dialog keeps the untranslated text for copying, whatever wording it shows.
        EXPECT_EQ(F_Erro->sMensagemTecnica, c.tecnica);
        EXPECT_EQ(F_Erro->Memo1->toPlainText(), c.mostrada);
        // TextoMemo1 ends every line with CRLF, the last one included, e.g. "Registro duplicado"
        // reads as "Registro duplicado\r\n".
        EXPECT_EQ(F_Erro->TextoMemo1(), c.textoMemo);
    }
}

TEST_F(ErroTest, CopyAfterATranslatedError) {
    F_Erro->Translate(nullptr, Exception(QStringLiteral("ORA-00001")));
    F_Erro->Copiarinformaestcnicas1Click(nullptr);
    // The copied text is the shown text, two empty lines, then the technical text, with every line
    // ending in CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("****** Mensagem Exibida ******\r\n"
                                                                   "Registro duplicado\r\n"
                                                                   "\r\n"
                                                                   "\r\n"
                                                                   "****** Mensagem Técnica ******\r\n"
                                                                   "ORA-00001\r\n"));
}

TEST_F(ErroTest, WhenTheDatabaseCannotTranslateTheNewErrorLeavesAndNothingIsShown) {
    // Renaming the translation function makes the lookup fail inside Translate.
    Banco->Executa(
        QStringLiteral("alter function pkg_erro.mensagem_erro(text) rename to mensagem_erro_fora"));
    EXPECT_THROW(F_Erro->Translate(nullptr, Exception(QStringLiteral("ORA-00001"))), EDatabaseError);
    EXPECT_TRUE(Servico.Mensagens.isEmpty());

    // The dialog is free again for the next error.
    Banco->Executa(
        QStringLiteral("alter function pkg_erro.mensagem_erro_fora(text) rename to mensagem_erro"));
    // This second call would show nothing if the failed call had left the dialog marked as busy.
    F_Erro->Translate(nullptr, Exception(QStringLiteral("ORA-00001")));
    ASSERT_EQ(Servico.Mensagens.size(), 1);
    EXPECT_EQ(Servico.Mensagens.first().Texto, QStringLiteral("Registro duplicado"));
}

TEST_F(ErroTest, AccountingMarkerAnywhereListsTheInconsistenciesAndResets) {
    // The marker is recognised both at the start and at the end of the message.
    for (const QString& mensagem : {QStringLiteral("CTB_ONLINE: lançamento contábil com inconsistências"),
                                    QStringLiteral("Erro ao gravar a nota 123 (CTB_ONLINE)")}) {
        SCOPED_TRACE(mensagem.toStdString());
        Servico.Mensagens.clear();
        // Seeded so the test can prove the accounting path leaves the previous technical text
        // untouched.
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");
        Registra(QStringLiteral("123"), QStringLiteral("Conta contábil não informada para o CFOP 5101"));
        Registra(QStringLiteral("124"), QStringLiteral("Centro de custo inativo"));

        int linhasNaTela = -1;
        // The callback runs while the message is open, so it sees the inconsistency form alive
        // with both registered rows.
        Servico.AoMostrar = [&](const TMensagem&) {
            ASSERT_NE(F_ProcessarContabilizacaoInconsistencia, nullptr);
            linhasNaTela = F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia.RecordCount();
        };
        F_Erro->Translate(nullptr, Exception(mensagem));

        ASSERT_EQ(Servico.Mensagens.size(), 1);
        EXPECT_EQ(Servico.Mensagens.first().Tipo, TTipoMensagem::Informacao);
        EXPECT_EQ(Servico.Mensagens.first().Titulo, QStringLiteral("Inconsistências Contábeis"));
        EXPECT_EQ(Servico.Mensagens.first().Texto, QStringLiteral("Total:2"));
        EXPECT_EQ(linhasNaTela, 2);
        // Once the message is closed, the inconsistency form is destroyed and its pointer cleared.
        EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
        // The reset empties both tables, not only the rows this session registered.
        EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_contabilizacao")), 0);
        EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_pendente")), 0);
        EXPECT_EQ(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
    }
}

TEST_F(ErroTest, AccountingPathWithNothingRecordedShowsNothingButStillResets) {
    // Left behind by a connection that has ended: only the reset removes it.
    Banco->Executa(QStringLiteral("insert into orvel_fis.inconsistencia_pendente (sessao, descricao_erro) "
                                  "values (2147483000, 'antiga')"));
    // This session registered nothing, so no message is shown, but the reset still runs and
    // removes the old pending row.
    F_Erro->Translate(nullptr, Exception(QStringLiteral("CTB_ONLINE")));
    EXPECT_TRUE(Servico.Mensagens.isEmpty());
    EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_pendente")), 0);
}

TEST_F(ErroTest, FailureWhileListingStillResetsThenLeaves) {
    Registra(QStringLiteral("123"), QStringLiteral("Conta contábil não informada"));
    // The display throws while the inconsistency form is open.
    Servico.AoMostrar = [](const TMensagem&) { throw Exception(QStringLiteral("falha ao exibir")); };
    try {
        F_Erro->Translate(nullptr, Exception(QStringLiteral("CTB_ONLINE")));
        // Reached only if Translate swallowed the display failure.
        ADD_FAILURE() << "the listing failure must leave Translate";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("falha ao exibir"));
    }
    // Both tables are reset and the form is released even though the listing left through an
    // exception.
    EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_pendente")), 0);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

TEST_F(ErroTest, FailureWhileRecordingLeavesAtOnceWithoutReset) {
    Registra(QStringLiteral("123"), QStringLiteral("Conta contábil não informada"));
    // Renaming the recording function makes the first step of the accounting path fail.
    Banco->Executa(QStringLiteral(
        "alter function pkg_inconsistencia_contabil.grava_inconsistencia() rename to grava_fora"));
    EXPECT_THROW(F_Erro->Translate(nullptr, Exception(QStringLiteral("CTB_ONLINE"))), EDatabaseError);
    EXPECT_TRUE(Servico.Mensagens.isEmpty());
    // The error left before the reset, so the pending row stays.
    EXPECT_EQ(Conta(QStringLiteral("orvel_fis.inconsistencia_pendente")), 1);
}

TEST_F(ErroTest, ErrorsRaisedWhileTheDialogIsOpenFollowItInOrder) {
    Registra(QStringLiteral("200"), QStringLiteral("Histórico padrão não cadastrado"));
    bool primeiro = true;
    // Only the first display raises the nested errors; the later displays it causes run the
    // callback again and must do nothing.
    Servico.AoMostrar = [&](const TMensagem&) {
        if (!primeiro)
            return;
        primeiro = false;
        // Timers of other windows fail while the operator reads the first error.
        F_Erro->Translate(nullptr, Exception(QStringLiteral("LINHAS")));
        F_Erro->Translate(nullptr, Exception(QStringLiteral("CTB_ONLINE: falha na contabilização")));
        F_Erro->Translate(nullptr, Exception(QStringLiteral("terceiro erro")));
        // All three errors are queued behind the open message. None is shown yet, and the memo and
        // technical text still belong to the first.
        EXPECT_EQ(F_Erro->Pendentes(), 3);
        EXPECT_EQ(Servico.Mensagens.size(), 1);
        EXPECT_EQ(F_Erro->Memo1->toPlainText(), QStringLiteral("Registro duplicado"));
        EXPECT_EQ(F_Erro->sMensagemTecnica, QStringLiteral("ORA-00001"));
    };
    // After the first message closes, the queued errors are shown in arrival order. The CTB_ONLINE
    // one lists the single row registered at the start, hence "Total:1".
    F_Erro->Translate(nullptr, Exception(QStringLiteral("ORA-00001")));

    QStringList vistas;
    for (const TMensagem& m : Servico.Mensagens)
        vistas << m.Texto;
    EXPECT_EQ(vistas, (QStringList{QStringLiteral("Registro duplicado"),
                                   QStringLiteral("Primeira linha\nSegunda linha"), QStringLiteral("Total:1"),
                                   QStringLiteral("terceiro erro")}));
    EXPECT_EQ(F_Erro->Pendentes(), 0);
    // The technical text left behind is that of the last error shown.
    EXPECT_EQ(F_Erro->sMensagemTecnica, QStringLiteral("terceiro erro"));
}

TEST_F(ErroTest, AWaitingErrorIsNotLostWhenAnEarlierOneFails) {
    // The replacement translation raises only for 'FALHA' and returns any other text unchanged.
    Banco->Executa(QStringLiteral(
        "create or replace function pkg_erro.mensagem_erro(p_texto text) returns text language plpgsql as $$"
        " begin if p_texto = 'FALHA' then raise exception 'tradução indisponível'; end if; return p_texto; "
        "end $$"));
    bool primeiro = true;
    Servico.AoMostrar = [&](const TMensagem&) {
        if (!primeiro)
            return;
        primeiro = false;
        // Both errors are queued while "primeiro" is open. 'FALHA' comes first and its translation
        // will fail.
        F_Erro->Translate(nullptr, Exception(QStringLiteral("FALHA")));
        F_Erro->Translate(nullptr, Exception(QStringLiteral("depois da falha")));
    };
    // The failing queued error leaves through the outer call, after "primeiro" was shown.
    EXPECT_THROW(F_Erro->Translate(nullptr, Exception(QStringLiteral("primeiro"))), EDatabaseError);
    ASSERT_EQ(Servico.Mensagens.size(), 1);
    // The error queued after the failure is shown later from the event loop rather than inside the
    // call that threw, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Servico.Mensagens.size() == 2; }, 5000));
    ASSERT_EQ(Servico.Mensagens.size(), 2);
    EXPECT_EQ(Servico.Mensagens.last().Texto, QStringLiteral("depois da falha"));
    EXPECT_EQ(F_Erro->Pendentes(), 0);
}

} // namespace
