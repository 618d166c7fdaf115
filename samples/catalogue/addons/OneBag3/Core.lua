-- OneBag3: sample add-on of the Veltro catalogue.
local addonName, ns = ...
OneBag3DB = OneBag3DB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("OneBag3 loaded") end)
