"""The python blocks of a section of the user guide, for the tests that run
its recipes as they stand there."""
import os
import pathlib
import re


def guide_snippets(heading):
    """The python blocks under the heading (a "## " or "### " line) up to the
    next heading of its level or above."""
    text = (pathlib.Path(os.environ["DENDSUM_SOURCE"]) / "docs" / "user-guide.md").read_text(encoding="utf-8")
    start = text.index(heading + "\n")
    level = heading.split(" ")[0]
    ends = [text.find(f"\n{mark} ", start + len(heading)) for mark in ("#" * n for n in range(2, len(level) + 1))]
    ends = [end for end in ends if end >= 0]
    body = text[start:min(ends) if ends else len(text)]
    return re.findall(r"^```python\n(.*?)^```$", body, re.S | re.M)
