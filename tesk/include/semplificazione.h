// The formula algebra: monomial lists, linear polynomials, literals and
// conjunctions, with elimination of one variable. Every operation takes as its
// last argument `e`, the name of the variable to eliminate ("@" for none).
//
// Coefficients are 32-bit. Whatever would leave that range is never stored
// wrapped: a literal whose normal form does not fit is kept as written, as an
// opaque atom, and derived literals that do not fit (resolvents, substitutions)
// are kept as exact opaque text.
//
// Printers write into a caller buffer of `cap` bytes (a work buffer by
// default); a text that does not fit ends the run with the engine's
// string-length message.
#ifndef TESK_SEMPLIFICAZIONE_H
#define TESK_SEMPLIFICAZIONE_H

#include <cstddef>

#include "global.h"

namespace tesk_engine {

// ---- text scanning ---------------------------------------------------------
const char* trova_id(const char* exp, char* id, std::size_t cap = WORK_BUFFER_SIZE);
inline char* trova_id(char* exp, char* id, std::size_t cap = WORK_BUFFER_SIZE) {
  return const_cast<char*>(trova_id(static_cast<const char*>(exp), id, cap));
}
int trova_char(const char* esp, char c);
int trova_stringa(const char* esp, const char* c);
int testa_int(const char* es);

// ---- monomial lists --------------------------------------------------------
monomi* inserisci(const char* atom, int m, monomi* M, const char* e);
monomi* copia_monomi(const monomi* N, const char* e);
monomi* opposto_monomi(const monomi* N, const char* e);
void cambia_segno_monomi(monomi* M, const char* e);
monomi* semplifica_monomi(monomi* M, const char* e);
int compara_monomi(const monomi* M1, const monomi* M2, const char* e);
void distruggi_monomi(monomi* M);

// ---- polynomials -----------------------------------------------------------
polinomio crea_polinomio(const char* ex, const char* e);
void termine(const char* ex, polinomio* P, int m, const char* e);
void aggiorna_polinomio(const char* atom, int m, polinomio* P, const char* e);
polinomio somma_polinomio(const polinomio& P1, const polinomio& P2, const char* e);
polinomio differenza_xe_polinomio(const polinomio& P1, const polinomio& P2, const char* e);
polinomio copia_polinomio(const polinomio& P, const char* e);
polinomio opposto_polinomio(const polinomio& P, const char* e);
void cambia_segno_polinomio(polinomio* P, const char* e);
void distruggi_polinomio(polinomio* P, const char* e);
void semplifica_polinomio(polinomio* P, const char* e);
int compara_polinomi(const polinomio& P1, const polinomio& P2, const char* e);
void stampa_polinomio(const polinomio& P, char* exit, const char* e,
                      std::size_t cap = WORK_BUFFER_SIZE);
void stampa_polinomio_positivo(const polinomio& P, char* exit, const char* e,
                               std::size_t cap = WORK_BUFFER_SIZE);
void stampa_polinomio_negativo(const polinomio& P, char* exit, const char* e,
                               std::size_t cap = WORK_BUFFER_SIZE);
int gcd(int m, int n);

// True when the last somma/differenza/opposto call had to leave the 32-bit
// range; its result is then meaningless and must be discarded.
bool polinomio_overflow();

// ---- literals --------------------------------------------------------------
struct letterale crea_letterale(const char* ex, const char* e);
struct letterale semplifica_letterale(struct letterale lett, const char* e);
struct letterale copia_letterale(const struct letterale& lett, const char* e);
void distruggi_letterale(struct letterale lett, const char* e);
void stampa_letterale(const struct letterale& lett, char* ex, const char* e,
                      std::size_t cap = WORK_BUFFER_SIZE);
int compara_atomi(const struct letterale& lett1, const struct letterale& lett2, const char* e);
int compara_letterali(const struct letterale& lett1, const struct letterale& lett2, const char* e);

// ---- conjunctions ----------------------------------------------------------
cnj* crea_cnj(const char* ex, char precision, char domain, const char* e);
cnj* crea_cnj_trivialQE(const char* ex, const char* e);
cnj* inserisci_lett(struct letterale le, cnj* M, char* inconsistent, const char* e, cnj** p);
cnj* inserisci_lett_trivialQE(struct letterale le, cnj* M, char* inconsistent, const char* e,
                              char* termine, std::size_t cap = WORK_BUFFER_SIZE);
cnj* sostituisci(cnj* cong, const char* termine, char* inconsistent, const char* e);
struct letterale sostituisci_lett(struct letterale lett, const char* termine, char* inconsistent,
                                  const char* e);
const char* tabella_positiva(const char* r1, const char* r2, char* inconsistente);
const char* tabella_negativa(const char* r1, const char* r2, char* inconsistente);
void stampa_cnj(const cnj* cong, char* exit, const char* e, std::size_t cap = WORK_BUFFER_SIZE);
void distruggi_cnj(cnj* cong, const char* e);
char** info_count_build(const cnj* cong, int nvar, char** tabella);
char is_empty(const char* esp);

}  // namespace tesk_engine

#endif  // TESK_SEMPLIFICAZIONE_H
