@echo off
GAMESHEL.EXE
