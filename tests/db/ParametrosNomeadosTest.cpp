/*
 * Runs ConverteParametrosNomeados over a table of statements and checks both the text with $n
 * markers and the list of names. A name gets its number on first appearance, case-insensitively,
 * and is listed upper-cased. Colons inside quotes, comments, dollar quotes, casts and := stay as
 * written.
 */
#include "ParametrosNomeados.h"

#include <gtest/gtest.h>

namespace {
struct Caso {
    const char* nome;
    const char* entrada;
    const char* esperado;
    // Names in the order of their $ number, upper-cased, each once.
    QStringList parametros;
};

class ParametrosNomeados : public ::testing::TestWithParam<Caso> {};

TEST_P(ParametrosNomeados, ConverteParaPosicionais) {
    const Caso& c = GetParam();
    // For "x = :id or y = :ID or z = :Outro or w = :id", both :id and :ID become $1 and :Outro
    // becomes $2, giving {"ID", "OUTRO"}.
    const TComandoPosicional r = ConverteParametrosNomeados(QString::fromUtf8(c.entrada));
    EXPECT_EQ(r.Texto.toStdString(), c.esperado);
    EXPECT_EQ(r.Parametros, c.parametros);
}

// The last argument names each instance after its nome, so a failure shows which statement broke.
INSTANTIATE_TEST_SUITE_P(
    Casos, ParametrosNomeados,
    ::testing::Values(
        Caso{"simples", "select * from t where a = :a and b = :B", "select * from t where a = $1 and b = $2", {"A", "B"}},
        Caso{"repetido_sem_caixa", "x = :id or y = :ID or z = :Outro or w = :id", "x = $1 or y = $1 or z = $2 or w = $1",
             {"ID", "OUTRO"}},
        Caso{"numerico", "WHERE upper(ESTACAO) = :1", "WHERE upper(ESTACAO) = $1", {"1"}},
        Caso{"literal", "select ':nao' , 'it''s :x' from t where a=:sim", "select ':nao' , 'it''s :x' from t where a=$1",
             {"SIM"}},
        Caso{"identificador_entre_aspas", "select \":x\" from t", "select \":x\" from t", {}},
        Caso{"comentario_linha", "select 1 -- :x\nfrom t where a = :y", "select 1 -- :x\nfrom t where a = $1", {"Y"}},
        Caso{"comentario_bloco", "SELECT /*ROTINASBALANCA :x */ a from t where b=:b",
             "SELECT /*ROTINASBALANCA :x */ a from t where b=$1", {"B"}},
        Caso{"cast", "select :v::numeric, x::text from t", "select $1::numeric, x::text from t", {"V"}},
        Caso{"atribuicao", "begin v := :p; end;", "begin v := $1; end;", {"P"}},
        Caso{"dollar_quote", "do $f$ begin perform :x; end $f$; select :y", "do $f$ begin perform :x; end $f$; select $1",
             {"Y"}},
        Caso{"dois_pontos_isolado", "select a : b, ': ' from t", "select a : b, ': ' from t", {}},
        Caso{"literal_sem_fim", "select 'aberto :x", "select 'aberto :x", {}},
        Caso{"acentos", "where descricao = :descrição", "where descricao = $1", {"DESCRIÇÃO"}}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });
} // namespace
