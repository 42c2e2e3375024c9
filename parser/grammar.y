/* The grammar of the query language. One call of yyparse parses one statement; each action
   hands its records to a translation function. */

%require "3.8"
%define api.pure full
%define api.value.type {relsql::Ref}
%define lr.default-reduction consistent
%define parse.error simple
%expect 0
%parse-param {relsql::Translation& run}
%lex-param {relsql::Translation& run}

%code requires {
#include "parser/relinfo.h"
namespace relsql { class Translation; }
}

%code {
#include "driver/translation.h"
#include "translate/translate.h"

/* The stacks start with room for 200 entries and double up to 10000 entries. The parser grows
   them as soon as they are full, before the next push, so their largest size is one more. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10001
/* The parser's own message for stacks that cannot grow any more. */
#define YY_(message) relsql_parser_message(message)
static const char* relsql_parser_message(const char* message) {
  return std::string_view(message) == "memory exhausted" ? "yacc stack overflow" : message;
}
namespace tr = relsql::tr;

static int yylex(YYSTYPE* value, relsql::Translation& run) { return run.lex(value); }
static void yyerror(relsql::Translation& run, const char* message) { run.error(message); }
}

/* A record that leaves the stack without being reduced goes back to the pool. Tokens other
   than NAME share one empty record. */
%destructor { run.release($$); } NAME statement expr relation join joinlist joinitem compound
                                 group projspec projection restriction whereclause condition
                                 comparison value attrlist

%token NAME REST WHERE AND UNION INTERSECT MINUS TIMES JOIN DIVIDEBY OPEN CLOSE PROJEND
%token EQ NE LT LE GT GE

/* Binary operators, lowest first. (A WHERE clause needs no entry: the grammar itself binds it to
   the nearest expression, since no compound can be followed by one.) */
%left UNION
%left INTERSECT
%left MINUS
%left TIMES
%nonassoc DIVIDEBY

%%

statement:
    expr                          { run.print_statement($$ = $1); }
  | compound                      { run.print_statement($$ = run.reduce(tr::compound_text, $1)); }
  ;

expr:
    relation                      { $$ = run.reduce(tr::expr_relation, $1); }
  | restriction                   { $$ = run.reduce(tr::expr_restriction, $1); }
  | projection                    { $$ = run.reduce(tr::expr_projection, $1); }
  | group                         { $$ = run.reduce(tr::expr_group, $1); }
  | expr whereclause              { $$ = run.reduce(tr::expr_where, $1, $2); }
  | join                          { $$ = run.reduce(tr::expr_join, $1); }
  ;

relation:
    NAME
  | NAME NAME                     { $$ = run.reduce(tr::relation_renamed, $1, $2); }
  ;

join:
    joinlist whereclause          { $$ = run.reduce(tr::join, $1, $2); }
  ;

joinlist:
    joinitem JOIN joinitem        { $$ = run.reduce(tr::joinlist, $1, $3); }
  | joinlist JOIN joinitem        { $$ = run.reduce(tr::joinlist, $1, $3); }
  ;

joinitem:
    relation
  | group
  ;

compound:
    expr UNION expr               { $$ = run.reduce(tr::expr_union_expr, $1, $3); }
  | expr UNION compound           { $$ = run.reduce(tr::expr_union_compound, $1, $3); }
  | compound UNION expr           { $$ = run.reduce(tr::compound_union_expr, $1, $3); }
  | compound UNION compound       { $$ = run.reduce(tr::compound_union_compound, $1, $3); }
  | expr INTERSECT expr           { $$ = run.reduce(tr::expr_intersect_expr, $1, $3); }
  | expr INTERSECT compound       { $$ = run.reduce(tr::expr_intersect_compound, $1, $3); }
  | compound INTERSECT expr       { $$ = run.reduce(tr::compound_intersect_expr, $1, $3); }
  | compound INTERSECT compound   { $$ = run.reduce(tr::compound_intersect_compound, $1, $3); }
  | expr MINUS expr               { $$ = run.reduce(tr::expr_minus_expr, $1, $3); }
  | expr MINUS compound           { $$ = run.reduce(tr::expr_minus_compound, $1, $3); }
  | compound MINUS expr           { $$ = run.reduce(tr::compound_minus_expr, $1, $3); }
  | compound MINUS compound       { $$ = run.reduce(tr::compound_minus_compound, $1, $3); }
  | expr TIMES expr               { $$ = run.reduce(tr::expr_times_expr, $1, $3); }
  | expr TIMES compound           { $$ = run.reduce(tr::expr_times_compound, $1, $3); }
  | compound TIMES expr           { $$ = run.reduce(tr::compound_times_expr, $1, $3); }
  | compound TIMES compound       { $$ = run.reduce(tr::compound_times_compound, $1, $3); }
  | expr DIVIDEBY expr            { $$ = run.reduce(tr::divideby, $1, $3); }
  ;

group:
    group NAME                    { $$ = run.reduce(tr::group_renamed, $1, $2); }
  | OPEN expr CLOSE               { $$ = run.reduce(tr::group_expr, $2); }
  | OPEN compound CLOSE           { $$ = run.reduce(tr::group_compound, $2); }
  | OPEN projspec CLOSE           { $$ = run.reduce(tr::group_projspec, $2); }
  ;

projspec:
    OPEN attrlist PROJEND         { $$ = run.reduce(tr::projspec, $2); }
  ;

projection:
    projspec NAME                 { $$ = run.reduce(tr::projection_name, $1, $2); }
  | projspec restriction          { $$ = run.reduce(tr::projection_restriction, $1, $2); }
  | projspec group                { $$ = run.reduce(tr::projection_group, $1, $2); }
  | projspec join                 { $$ = run.reduce(tr::projection_join, $1, $2); }
  ;

restriction:
    REST OPEN expr CLOSE whereclause  { $$ = run.reduce(tr::restriction, $3, $5); }
  ;

whereclause:
    WHERE condition               { $$ = run.reduce(tr::whereclause, $1, $2); }
  ;

condition:
    comparison
  | condition AND comparison      { $$ = run.reduce(tr::condition_and, $1, $3); }
  ;

comparison:
    NAME EQ value                 { $$ = run.reduce(tr::comparison_eq, $1, $3); }
  | NAME NE value                 { $$ = run.reduce(tr::comparison_ne, $1, $3); }
  | NAME GT value                 { $$ = run.reduce(tr::comparison_gt, $1, $3); }
  | NAME GE value                 { $$ = run.reduce(tr::comparison_ge, $1, $3); }
  | NAME LT value                 { $$ = run.reduce(tr::comparison_lt, $1, $3); }
  | NAME LE value                 { $$ = run.reduce(tr::comparison_le, $1, $3); }
  ;

value:
    '\'' NAME '\''                { $$ = run.reduce(tr::value_quoted, $1, $2); }
  | NAME
  ;

attrlist:
    NAME                          { $$ = run.reduce(tr::attrlist_name, $1); }
  | NAME NAME                     { $$ = run.reduce(tr::attrlist_renamed, $1, $2); }
  | attrlist ',' NAME             { $$ = run.reduce(tr::attrlist_add, $1, $3); }
  | attrlist ',' NAME NAME        { $$ = run.reduce(tr::attrlist_add_renamed, $1, $3, $4); }
  ;

%%
