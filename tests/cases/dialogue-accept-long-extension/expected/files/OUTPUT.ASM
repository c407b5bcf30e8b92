; source A.ASMASMASM

