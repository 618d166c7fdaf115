local L = {}
