"""The fenced code blocks of a Markdown document, for the scripts that run
the documents' examples (check-output-docs.py, check-basin-docs.py)."""
import re


def fenced_blocks(text, languages):
    """(line, info string, code) of every fenced block whose first info word
    is one of languages; line is the 0-based line of the block's first code line."""
    found, lines = [], text.split('\n')
    i = 0
    while i < len(lines):
        match = re.match(r'^```(\S.*)?$', lines[i])
        if match and match.group(1):
            info, start, body = match.group(1), i + 1, []
            i += 1
            while not lines[i].startswith('```'):
                body.append(lines[i])
                i += 1
            if info.split()[0] in languages:
                found.append((start, info, '\n'.join(body) + '\n'))
        i += 1
    return found
