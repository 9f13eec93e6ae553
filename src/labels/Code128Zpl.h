#pragma once
// Code 128 as a ZPL printer builds it from the field data of ^BC: the symbol characters chosen by the
// printer's own subset rules, and their bars from the symbology's pattern table. Pure work over
// bytes; CodigoBarrasZpl lays the bars out in dots.
//
// Mode N (no mode) follows the data as written:
// - the data starts in subset B unless it begins with a start code: >9 subset A, >: B, >; C;
// - in subset B each byte from space to DEL is its own character; in subsets A and C the data is
//   pairs of digits, each pair one symbol value (in A "33" is the letter A, in C "33" prints 33).
//   A non-digit where a pair starts is skipped, a non-digit in a pair's second place drops the pair,
//   and a digit left without its pair (before a code shift, or at the end) is dropped;
// - invocation codes are symbol values: >< and >0 ">" (30), >= "~" (94), >1 DEL/US (95),
//   >2 FNC3 (96), >3 FNC2 (97), >4 SHIFT (98), >5 CODE C (99), >6 CODE B or FNC4 in B (100),
//   >7 CODE A or FNC4 in A (101), >8 FNC1 (102). Subset C knows only >6, >7 and >8. A CODE
//   character switches the subset until the next one; SHIFT takes the next character from the other
//   of A and B.
// Mode A (automatic) takes the data as text (>8 FNC1, >2 FNC3, >3 FNC2, >< and >0 ">", >= "~",
// >1 DEL; start and subset codes are left to the printer) and chooses the subsets by the
// symbology's rules: four or more digits together go in subset C, a control character goes in
// subset A, a lower-case one in subset B, with SHIFT for a single one.
// Mode D (GS1-128) starts with FNC1; parentheses and spaces are not encoded. The identifiers come
// from the parentheses, or, without them, from the identifiers' own lengths; a number whose last
// digit is a check digit ((00), (01), (02), (410) to (417)) given one digit short gets it
// computed, and a variable-length field that is not the last ends with FNC1. The subsets are
// chosen as in mode A.
// Mode U (UCC case mode): 19 digits (more are dropped, fewer are filled with zeros on the right),
// their check digit (over the digits after the first two), FNC1 first; subsets as in mode A.

#include <QByteArray>
#include <QList>
#include <QString>

struct TCode128Zpl {
    QList<int> valores; // start character and data characters; check character and stop not included
    QString legenda;    // the interpretation line as the printer writes it
    QString aviso;      // what the printer drops or a reader would refuse; empty = nothing
    QByteArray gs1;     // a GS1 symbol's element string in brackets ("[01]..."), for checking
    bool Vazio() const { return valores.size() <= 1; } // only the start character: nothing to draw
};

// `dados`: the field's bytes (hex escapes already applied); `modo`: N, A, D or U (others are N).
TCode128Zpl CodificaCode128Zpl(const QByteArray& dados, char modo);

// The widths in modules of the symbol's bars and spaces, alternating from a bar: the characters of
// `valores`, their check character and the stop (quiet zones not included). 11 modules each, 13 the
// stop.
QList<int> LargurasCode128(const QList<int>& valores);
