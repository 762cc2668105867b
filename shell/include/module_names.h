/* The nine module files the shell starts, in the order the shell keeps
   them (one after the other in its image): the one list of their names.
   MODULE_NAMES(X) calls X(id, "file") for each; launchkit.facts reads the
   X(...) lines, so keep one a line. */
#ifndef MODULE_NAMES_H
#define MODULE_NAMES_H

#define MODULE_NAMES(X) \
    X(gg, "gg.dat") \
    X(gam, "gam.dat") \
    X(fli, "fli.dat") \
    X(res, "res.dat") \
    X(cu, "cu.dat") \
    X(calib, "calib.exe") \
    X(lan, "lan.dat") \
    X(cred, "cred.dat") \
    X(qf, "qf.dat")

#endif
