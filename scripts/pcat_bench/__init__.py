"""make bench's Wine part (scripts/bench_wine.py), in parts:

  stage         the Bench session, the radio it polls, the exes compared, the UI
                driver following a text; the bounds of its waits
  figures       percentiles, CPU time, cycle periods
  polling       poll cycles, CPU, display and wheel latency, of PCat.exe and its floor
  discovery     the search's spans and its frames by pass, of PCat.exe and its floor
  search_cases  the first start's search, case by case, of today's exe and this one
  tables        the figures as tables, each beside its floor or its budget
  steps         every measurement in the order it runs, by group (--only)

It stands on pcat_harness, as scripts/bench_wine.py imports it from scripts/.
"""
