/* The grammar of the query language. One call of yyparse parses one statement; each action
   hands its records to a translation function, reduce<function, tree>, and names with it what
   the production does to the statement's tree: an operator's production names the kind of its
   node (Node::times, as its row in parser/operators.def declares it), any other production its
   step (Step::relation, Step::none). The parser that builds trees makes the nodes from them;
   the plain one does not read them. */

%require "3.8"
%define api.pure full
%define api.value.type {std::uint32_t}  /* a Ref: a record of the parser's pool */
%define lr.default-reduction consistent
%define parse.error simple
%expect 0
%parse-param {relsql::Parser& parser}
%lex-param {relsql::Parser& parser}

%code requires {
#include <cstdint>
namespace relsql { class Parser; }
}

%code {
#include <string_view>

#include "parser/parser.h"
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
using relsql::Parser;
using relsql::SetOp;
/* What each action does to the statement's tree: the node of an operator, or a step. */
using Node = relsql::NodeKind;
using Step = relsql::TreeStep;
using tr::Comparison;

static int yylex(YYSTYPE* value, relsql::Parser& parser) { return parser.lex(value); }
static void yyerror(relsql::Parser& parser, const char* message) { parser.error(message); }
}

/* A record that leaves the stack without being reduced goes back to the pool. Tokens other
   than NAME share one empty record. */
%destructor { parser.release($$); } NAME statement expr operand join joinlist joinitem compound
                                    group projspec restriction whereclause condition comparison
                                    quoted attrlist xcondition xconjunction xfactor xcomparison
                                    xvalue

%token NAME REST WHERE AND UNION INTERSECT MINUS TIMES JOIN DIVIDEBY OPEN CLOSE PROJEND
%token EQ NE LT LE GT GE
/* The extended language's own tokens (the scanner makes them only when it reads that language):
   a quoted value, a number with a sign, OR and NOT, and WHERE, which begins an extended
   condition. Coming after the others, they leave the codes of those as they are. */
%token STRING NUMBER OR NOT XWHERE

/* Binary operators, lowest first. DIVIDEBY takes expressions only, so it binds tighter than the
   others through the grammar itself; its entry makes a division of a division an error. (A WHERE
   clause needs no entry either: the grammar binds it to the nearest expression, since no compound
   can be followed by one.) */
%left UNION
%left INTERSECT
%left MINUS
%left TIMES
%nonassoc DIVIDEBY

%%

statement:
    expr                      { parser.accept($$ = $1); }
  | compound                  { parser.accept($$ = parser.reduce<tr::compound_text, Step::none>($1)); }
  ;

/* A relation is written NAME or NAME NAME (a new name) where it stands. */
expr:
    NAME                      { $$ = parser.reduce<tr::expr_relation, Step::relation>($1); }
  | NAME NAME                 { $$ = parser.reduce<tr::expr_renamed, Step::relation>($1, parser.alias($2)); }
  | restriction               { $$ = parser.reduce<tr::expr_restriction, Step::none>($1); }
  | projspec NAME             { $$ = parser.reduce<tr::projection_name, Step::projection_name>($1, $2); }
  | projspec restriction      { $$ = parser.reduce<tr::projection_restriction, Step::projection_of>($1, $2); }
  | projspec group            { $$ = parser.reduce<&Parser::project_group, Step::projection_of>($1, $2); }
  | projspec join             { $$ = parser.reduce<tr::projection_join, Step::projection_of>($1, $2); }
  | group                     { $$ = parser.reduce<&Parser::expr_group, Step::none>($1); }
  | expr whereclause          { $$ = parser.reduce<tr::expr_where, Node::where>(parser.restricted($1), $2); }
  | join                      { $$ = parser.reduce<tr::expr_join, Step::none>($1); }
  ;

join:
    joinlist whereclause      { parser.join_done($1); $$ = parser.reduce<tr::join, Step::join_condition>($1, $2); }
  ;

joinlist:
    joinitem JOIN joinitem    { parser.join_list(true, $1, $3); $$ = parser.reduce<tr::joinlist, Node::join>($1, $3); }
  | joinlist JOIN joinitem    { parser.join_list(false, $1, $3); $$ = parser.reduce<tr::joinlist, Node::join>($1, $3); }
  ;

joinitem:
    NAME                      { parser.join_table($1, 0); $$ = parser.reduce<&Parser::join_name, Step::join_name>($1); }
  | NAME NAME                 { parser.join_table($1, $2);
                                $$ = parser.reduce<tr::renamed, Step::relation>($1, parser.alias($2)); }
  | group                     { parser.join_group($1); $$ = parser.reduce<&Parser::join_item, Step::none>($1); }
  ;

/* Each side of a binary operator is an operand: an expression or a compound, which its record's
   kind tells apart. */
operand:
    expr
  | compound
  ;

compound:
    operand UNION operand     { $$ = parser.reduce<tr::set_operation<SetOp::union_op>, Node::union_op>($1, $3); }
  | operand INTERSECT operand { $$ = parser.reduce<tr::set_operation<SetOp::intersect_op>, Node::intersect_op>($1, $3); }
  | operand MINUS operand     { $$ = parser.reduce<tr::set_operation<SetOp::minus_op>, Node::minus_op>($1, $3); }
  | operand TIMES operand     { $$ = parser.reduce<tr::product, Node::times>($1, $3); }
  | expr DIVIDEBY expr        { $$ = parser.reduce<&Parser::divide, Node::divideby>($1, $3); }
  ;

group:
    group NAME                { $$ = parser.reduce<&Parser::rename_group, Step::rename>($1, $2); }
  | OPEN expr CLOSE           { $$ = parser.reduce<&Parser::group, Step::group>($2); }
  | OPEN compound CLOSE       { $$ = parser.reduce<tr::group_compound, Step::group>($2); }
  | OPEN projspec CLOSE       { parser.notice(); $$ = parser.reduce<tr::group_projspec, Step::columns>($2); }
  ;

projspec:
    OPEN attrlist PROJEND     { $$ = parser.reduce<tr::projspec, Step::none>($2); }
  ;

restriction:
    REST OPEN expr CLOSE whereclause
                              { $$ = parser.reduce<tr::restriction, Node::restriction>(parser.restricted($3), $5); }
  ;

whereclause:
    WHERE condition           { $$ = parser.reduce<tr::whereclause, Step::none>($2); }
  | XWHERE xcondition         { $$ = parser.reduce<tr::xwhereclause, Step::xwhere>($2); }
  ;

condition:
    comparison
  | condition AND comparison  { $$ = parser.reduce<tr::condition_and, Step::none>($1, $3); }
  ;

/* A comparison's value is a NAME (a column, a number, a word) or a quoted word. */
comparison:
    NAME EQ NAME              { $$ = parser.reduce<tr::comparison<Comparison::eq>, Step::comparison>($1, parser.value($3)); }
  | NAME EQ quoted            { $$ = parser.reduce<tr::comparison<Comparison::eq>, Step::comparison>($1, $3); }
  | NAME NE NAME              { $$ = parser.reduce<tr::comparison<Comparison::ne>, Step::comparison>($1, parser.value($3)); }
  | NAME NE quoted            { $$ = parser.reduce<tr::comparison<Comparison::ne>, Step::comparison>($1, $3); }
  | NAME GT NAME              { $$ = parser.reduce<tr::comparison<Comparison::gt>, Step::comparison>($1, parser.value($3)); }
  | NAME GT quoted            { $$ = parser.reduce<tr::comparison<Comparison::gt>, Step::comparison>($1, $3); }
  | NAME GE NAME              { $$ = parser.reduce<tr::comparison<Comparison::ge>, Step::comparison>($1, parser.value($3)); }
  | NAME GE quoted            { $$ = parser.reduce<tr::comparison<Comparison::ge>, Step::comparison>($1, $3); }
  | NAME LT NAME              { $$ = parser.reduce<tr::comparison<Comparison::lt>, Step::comparison>($1, parser.value($3)); }
  | NAME LT quoted            { $$ = parser.reduce<tr::comparison<Comparison::lt>, Step::comparison>($1, $3); }
  | NAME LE NAME              { $$ = parser.reduce<tr::comparison<Comparison::le>, Step::comparison>($1, parser.value($3)); }
  | NAME LE quoted            { $$ = parser.reduce<tr::comparison<Comparison::le>, Step::comparison>($1, $3); }
  ;

quoted:
    '\'' NAME '\''            { $$ = parser.reduce<tr::quoted, Step::none>($1, $2); }
  ;

/* The extended language's conditions: comparisons joined by OR, AND and NOT, which bind in that
   order from loosest to tightest, and brackets, all written to SQL as they stand. A comparison
   has a value or a column on either side. These productions are reached only through XWHERE, so
   the states of the language without them, and what they do on its tokens, stay as they are. */
xcondition:
    xconjunction
  | xcondition OR xconjunction      { $$ = parser.reduce<tr::condition_or, Step::none>($1, $3); }
  ;

xconjunction:
    xfactor
  | xconjunction AND xfactor        { $$ = parser.reduce<tr::condition_and, Step::none>($1, $3); }
  ;

xfactor:
    xcomparison
  | NOT xfactor                     { $$ = parser.reduce<tr::condition_not, Step::none>($2); }
  | OPEN xcondition CLOSE           { $$ = parser.reduce<tr::condition_group, Step::none>($2); }
  ;

xcomparison:
    xvalue EQ xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::eq>, Step::xcomparison>($1, $3); }
  | xvalue NE xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::ne>, Step::xcomparison>($1, $3); }
  | xvalue GT xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::gt>, Step::xcomparison>($1, $3); }
  | xvalue GE xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::ge>, Step::xcomparison>($1, $3); }
  | xvalue LT xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::lt>, Step::xcomparison>($1, $3); }
  | xvalue LE xvalue          { $$ = parser.reduce<tr::xcomparison<Comparison::le>, Step::xcomparison>($1, $3); }
  ;

/* A STRING or a NUMBER is the latest token when its production is reduced (its state has
   nothing else to do), so its text is the scanner's. */
xvalue:
    NAME                      { $$ = parser.value($1); }
  | STRING                    { $$ = parser.literal(); }
  | NUMBER                    { $$ = parser.literal(); }
  ;

attrlist:
    NAME                      { $$ = parser.reduce<tr::attrlist_name, Step::first_column>($1); }
  | NAME NAME                 { $$ = parser.reduce<tr::attrlist_renamed, Step::first_column>($1, parser.alias($2)); }
  | attrlist ',' NAME         { $$ = parser.reduce<tr::attrlist_add, Step::next_column>($1, $3); }
  | attrlist ',' NAME NAME    { $$ = parser.reduce<tr::attrlist_add_renamed, Step::next_renamed>($1, $3, parser.alias($4)); }
  ;

%%
