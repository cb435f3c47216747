"""The harness every script that runs PCat.exe under Wine stands on: the
e2e runner and its scenarios, the demo, the bench, the soak, the README's
pictures, the release zip's Wine run, and the Wine and peer tiers.

  budgets     every time bound, and the worst cases summed from them
  signals     the one stop-signal guard; processes that die with their runner
  checks      check, and the one wait
  processes   processes stopped by id within bounds; Staged set-up and clean-up
  paths       the tree and the programs its build makes
  wine        private prefixes (scripts/wine-env) and their sessions
  display     a private Xvfb and the one X client (python3-xlib)
  stage       the one stage of every runner: a prefix's Wine session, its display,
              its radios and every process started on it, stopped by id
  radios      civsim radios as COM ports, their control lines and logs
  tables      protocol bytes, models, modes and file formats, from civsim --tables
  texts       the program's texts as the scenarios compare them
  fixtures    hex fixtures of the files beside the program
  driver      the UI driver's client
  portwatch   the order in which ports are opened
  session     one end-to-end scenario's session
  booted_prefix  the booted prefix every e2e scenario copies (the scenarios run under pytest)
  wine_checks the Wine tier: the Windows test programs' serial path under Wine
  peer        the peer tier: Hamlib's rigctl against civsim
  tier_run    one wine or peer check as ctest runs it: refused, passed or failed

Scripts in scripts/ import it as it is; those elsewhere put scripts/ on
sys.path first.
"""
