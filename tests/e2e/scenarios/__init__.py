"""The end-to-end scenarios, one module per area. Each module holds a
SCENARIOS dict of name -> function(session); a function raises CheckFailed
on a fault."""

import importlib
import pkgutil


def all_scenarios():
    found = {}
    for module_info in sorted(pkgutil.iter_modules(__path__), key=lambda m: m.name):
        module = importlib.import_module(f"{__name__}.{module_info.name}")
        for name, run in getattr(module, "SCENARIOS", {}).items():
            if name in found:
                raise ValueError(f"scenario {name} is defined twice")
            found[name] = run
    return found
