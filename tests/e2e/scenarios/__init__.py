"""The end-to-end scenarios, one module per area, run by pytest: each test
takes the session fixture `s` (tests/e2e/conftest.py) and raises CheckFailed
on a fault. A scenario's name is its test's, less "test_", or the id of its
case where one test runs a table of cases."""
